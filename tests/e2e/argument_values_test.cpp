// Values as users write them, and as an attacker might: passwords that begin
// with '-', values with blanks, quotes or control characters, options typed
// with two dashes. What the program makes of them and what it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/temp_dir.h"
#include "tests/e2e/user_run.h"

namespace zeljixo::test {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = ZELJIXO_PROGRAM;

class ArgumentValues : public ::testing::Test {
protected:
    RunResult run(const std::vector<std::string>& arguments) const {
        return runProgram(kProgram, userRun(directory_, arguments));
    }
    void writeOptionFile(const std::string& content) const {
        std::ofstream(directory_ / "ZELJIXO.CFG", std::ios::binary) << content;
    }
    TempDir directory_;
};

// Whatever they begin with, passwords show nowhere: not in the echo, not in
// the listing, not as an unknown option, not on the standard error.
TEST_F(ArgumentValues, APasswordThatBeginsWithADashIsShownNowhere) {
    const std::vector<std::vector<std::string>> commandLines = {
        {"-GRIDPASSWORD", "-s3cret"},
        {"-GRIDPASSWORD", "-s3cret", "-VERBOSE"},
        {"-METAPASS", "-s3cret", "-verbose"},
        {"-METAPASS=s3cret"},
        {"-METAPASS=s3cret", "-VERBOSE"},
        {"-gridpassword=s3cret", "-GRIDPASSWORD", "-s3cret", "-VERBOSE"},
    };
    for (const auto& words : commandLines) {
        const RunResult result = run(words);
        SCOPED_TRACE(words.front() + " " + words.back());
        EXPECT_EQ(result.standardOutput.find("s3cret"), std::string::npos) << describe(result);
        EXPECT_EQ(result.standardError.find("s3cret"), std::string::npos) << describe(result);
        EXPECT_NE(result.exitStatus, 0);
    }
    writeOptionFile("-GRIDPASSWORD -s3cret\n");
    const RunResult fromFile = run({"-VERBOSE"});
    EXPECT_EQ(fromFile.standardOutput.find("s3cret"), std::string::npos) << describe(fromFile);
    EXPECT_NE(fromFile.standardOutput.find("Value 1: ********"), std::string::npos) << describe(fromFile);
}

TEST_F(ArgumentValues, AnUnknownOptionIsNamedAsTyped) {
    for (const char* word : {"--help", "-NOSUCH", "stray"}) {
        const RunResult result = run({word});
        EXPECT_NE(result.standardOutput.find(std::string(" ERROR:Unrecognized option: ") + word + "\n"),
                  std::string::npos)
            << describe(result);
        EXPECT_EQ(result.exitStatus, 4) << describe(result);
    }
    const RunResult planted = run({"-METAPASS=s3cret"});
    EXPECT_NE(planted.standardOutput.find(" ERROR:Unrecognized option: -METAPASS=********\n"), std::string::npos)
        << describe(planted);
}

// The listing shows each parsed value as the program takes it.
TEST_F(ArgumentValues, QuotedAndDashedValuesAreTakenAsUsersMeanThem) {
    writeOptionFile("-GRIDWORK \"my work dir\"\n-GRIDJOBNAME 'night run'\n-GRIDJOBOPTS (queue=night a)\n"
                    "-GRIDZELOPTS \"-nonews -memsize 1G\"\n");
    RunResult result = run({"-verbose"});
    for (const char* line : {"Value 1: my work dir\n", "Value 1: night run\n", "Value 1: (queue=night a)\n",
                             "Value 1: -nonews -memsize 1G\n"}) {
        EXPECT_NE(result.standardOutput.find(line), std::string::npos) << line << describe(result);
    }
    EXPECT_EQ(result.standardOutput.find("Unrecognized"), std::string::npos) << describe(result);

    fs::remove(directory_ / "ZELJIXO.CFG");
    result = run({"-GRIDZELOPTS", "-nonews -memsize 1G", "-verbose"});
    EXPECT_NE(result.standardOutput.find("Value 1: -nonews -memsize 1G\n"), std::string::npos) << describe(result);
    EXPECT_EQ(result.standardOutput.find("Unrecognized"), std::string::npos) << describe(result);
}

// A value cannot forge a line of the output or drive the terminal.
TEST_F(ArgumentValues, ControlCharactersAreShownEscaped) {
    RunResult result = run({"-GRIDJOBNAME", "a\n ERROR:forged\x1B[2J", "-verbose"});
    EXPECT_EQ(result.standardOutput.find('\x1B'), std::string::npos) << describe(result);
    EXPECT_EQ(result.standardOutput.find("\n ERROR:forged"), std::string::npos) << describe(result);
    EXPECT_NE(result.standardOutput.find("Value 1: a\\n ERROR:forged\\x1B[2J\n"), std::string::npos)
        << describe(result);

    result = run({"-bogus\r\x1B]0;title\x07"});
    EXPECT_NE(result.standardOutput.find(" ERROR:Unrecognized option: -bogus\\r\\x1B]0;title\\x07\n"),
              std::string::npos)
        << describe(result);
}

}  // namespace
}  // namespace zeljixo::test
