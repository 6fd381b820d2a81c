// Where the program's output goes when its standard descriptors are not what
// a terminal gives it: closed, or a device that takes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/run_program.h"
#include "tests/e2e/temp_dir.h"
#include "tests/e2e/user_run.h"
#include "tests/support/scratch.h"

namespace zeljixo::test {
namespace {

namespace fs = std::filesystem;
using testsupport::contentOf;

const fs::path kProgram = ZELJIXO_PROGRAM;
const fs::path kExamples = fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples";

class ProgramOutput : public ::testing::Test {
protected:
    RunOptions options(const std::vector<std::string>& arguments) const { return userRun(directory_, arguments); }

    // A logging configuration that sends every line to the console and, marked,
    // to a log file.
    fs::path consoleAndFileConfiguration(const fs::path& log) const {
        const fs::path file = directory_ / "logging.xml";
        std::ofstream(file) << "<?xml version=\"1.0\"?>\n"
                               "<logging:configuration xmlns:logging=\"http://zeljixo.example/xml/logging/1.0/\">\n"
                               "  <appender name=\"console\" class=\"ConsoleAppender\">\n"
                               "    <layout><param name=\"ConversionPattern\" value=\"%m\"/></layout>\n"
                               "  </appender>\n"
                               "  <appender name=\"file\" class=\"FileAppender\">\n"
                               "    <param name=\"FileName\" value=\"" << log.string() << "\"/>\n"
                               "    <layout><param name=\"ConversionPattern\" value=\"FILE:%m\"/></layout>\n"
                               "  </appender>\n"
                               "  <root><level value=\"INFO\"/><appender-ref ref=\"console\"/>"
                               "<appender-ref ref=\"file\"/></root>\n"
                               "</logging:configuration>\n";
        return file;
    }

    TempDir directory_;
};

// A log file opened while the standard output is closed would become
// descriptor 1 and receive every console line.
TEST_F(ProgramOutput, AClosedStandardOutputSendsNothingIntoALogFile) {
    const fs::path log = directory_ / "run.log";
    RunOptions run = options({"-LOGCONFIGLOC", consoleAndFileConfiguration(log).string(), "-help"});
    run.closedDescriptors = {1};
    const RunResult result = runProgram(kProgram, run);
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    const std::string logged = contentOf(log);
    EXPECT_NE(logged.find("FILE:Usage:"), std::string::npos) << logged;
    std::istringstream lines(logged);
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with("FILE:")) << line;
}

// As the standard tools do, a run whose output was lost does not succeed.
TEST_F(ProgramOutput, AStandardOutputThatCannotBeWrittenFailsTheRun) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-help"},
                                                      std::vector<std::string>{"-VERBOSE", "-help"}}) {
        RunOptions run = options(arguments);
        run.standardOutputFile = "/dev/full";
        const RunResult result = runProgram(kProgram, run);
        EXPECT_EQ(result.exitStatus, 4) << describe(result);
        EXPECT_EQ(result.standardError, "qxmk: the standard output cannot be written: No space left on device\n");
    }
}

// Neither a FIFO nor /dev/zero holds the start up or uses up the memory; the
// built-in configuration stays.
TEST_F(ProgramOutput, ALoggingConfigurationThatIsNoRegularFileIsToldAndPassedOver) {
    const fs::path fifo = directory_ / "logging.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& file : {fifo, fs::path("/dev/zero")}) {
        RunOptions run = options({"-LOGCONFIGLOC", file.string(), "-help"});
        run.timeout = std::chrono::seconds(20);
        const RunResult result = runProgram(kProgram, run);
        EXPECT_FALSE(result.timedOut) << describe(result);
        EXPECT_EQ(result.exitStatus, 0) << describe(result);
        EXPECT_EQ(result.standardError, "qxecradl: the logging configuration file \"" + file.string() +
                                            "\" cannot be read: it is not a regular file\n");
        EXPECT_TRUE(result.standardOutput.starts_with(" \nZeljixo Utility")) << describe(result);
    }
}

TEST_F(ProgramOutput, ALogFileThatIsAFifoWithoutReaderIsRefused) {
    const fs::path fifo = directory_ / "run.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RunOptions run = options({"-LOGCONFIGLOC", consoleAndFileConfiguration(fifo).string(), "-help"});
    run.timeout = std::chrono::seconds(20);
    const RunResult result = runProgram(kProgram, run);
    EXPECT_FALSE(result.timedOut) << describe(result);
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    EXPECT_NE(result.standardError.find("the log file \"" + fifo.string() +
                                        "\" cannot be opened: it is a FIFO that no process reads\n"),
              std::string::npos)
        << describe(result);
}

TEST_F(ProgramOutput, ALogFileThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
    const RunResult result =
        runProgram(kProgram, options({"-LOGCONFIGLOC", consoleAndFileConfiguration("/dev/full").string(), "-help"}));
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    EXPECT_EQ(result.standardError, "qxmk: the log file \"/dev/full\" cannot be written: No space left on device\n");
    EXPECT_NE(result.standardOutput.find("Usage:"), std::string::npos) << describe(result);
}

// The sample of the README: the console shows what the built-in
// configuration shows, and the log file gets every line with its time.
TEST_F(ProgramOutput, TheSampleLoggingConfigurationKeepsTheConsoleAndAddsALogFile) {
    const RunResult builtIn = runProgram(kProgram, options({"-help"}));
    const RunResult result =
        runProgram(kProgram, options({"-LOGCONFIGLOC", (kExamples / "logging.xml").string(), "-help"}));
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.standardOutput, builtIn.standardOutput);
    const std::string logged = contentOf(directory_ / "zeljixo.log");
    EXPECT_NE(logged.find(" INFO  [App.Grid] Usage:\n"), std::string::npos) << logged;
}

}  // namespace
}  // namespace zeljixo::test
