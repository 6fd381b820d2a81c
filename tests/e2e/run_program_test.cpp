// The helper that end-to-end tests run programs with, tried on the shell.
#include "tests/e2e/run_program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "tests/e2e/temp_dir.h"

namespace zeljixo::test {
namespace {

const std::filesystem::path kShell = "/bin/sh";

// The "sh" after the script becomes $0, so the caller's own arguments start at $1. The options are
// taken by value, which leaves the caller's free to be used again.
RunResult shell(const std::string& script, RunOptions options = {}) {
    options.arguments.insert(options.arguments.begin(), {"-c", script, "sh"});
    return runProgram(kShell, options);
}

TEST(RunProgram, PassesTheWordsAndCollectsBothOutputsAndTheStatus) {
    RunOptions options;
    options.arguments = {"a b", ""};
    // printf repeats its format for each word, so the brackets show that a blank inside a word and
    // an empty word both arrive intact.
    const RunResult result = shell("printf '[%s]' \"$@\"; echo oops >&2; exit 3", options);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.standardOutput, "[a b][]");
    EXPECT_EQ(result.standardError, "oops\n");
    EXPECT_FALSE(result.timedOut);
}

TEST(RunProgram, ChangesTheEnvironmentAsAsked) {
    ::setenv("RUN_PROGRAM_TEST_INHERITED", "inherited", 1);
    ::setenv("RUN_PROGRAM_TEST_REMOVED", "removed", 1);
    RunOptions options;
    options.environment = {{"RUN_PROGRAM_TEST_SET", "set"}, {"RUN_PROGRAM_TEST_REMOVED", std::nullopt}};
    // ${NAME-unset} gives "unset" only for a variable that does not exist; one that was merely
    // emptied would print nothing.
    const std::string script =
        "echo \"$RUN_PROGRAM_TEST_INHERITED,$RUN_PROGRAM_TEST_SET,${RUN_PROGRAM_TEST_REMOVED-unset}\"";
    EXPECT_EQ(shell(script, options).standardOutput, "inherited,set,unset\n");

    options.cleanEnvironment = true;
    // The inherited variable is gone, while the one set in the options is still there: the changes
    // are applied after the clean start.
    EXPECT_EQ(shell(script, options).standardOutput, ",set,unset\n");
    ::unsetenv("RUN_PROGRAM_TEST_INHERITED");
    ::unsetenv("RUN_PROGRAM_TEST_REMOVED");
}

TEST(RunProgram, RunsInTheGivenDirectoryWithTheGivenInput) {
    TempDir directory;
    RunOptions options;
    options.workingDirectory = directory.path();
    options.standardInput = "line one\nline two\n";
    const RunResult result = shell("pwd; cat", options);
    // cat ends only because the helper closes the input after the last byte.
    EXPECT_EQ(result.standardOutput, directory.path().string() + "\nline one\nline two\n");
}

TEST(RunProgram, AProgramThatIgnoresItsInputDoesNotHangTheHelper) {
    RunOptions options;
    // 1 MiB is more than a pipe holds by default on Linux (64 KiB), so the shell ends with input
    // still unwritten.
    options.standardInput = std::string(1 << 20, 'x');
    const RunResult result = shell("exit 0", options);
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(RunProgram, AProgramStillRunningAtItsTimeoutIsKilledWithWhatItStarted) {
    RunOptions options;
    options.timeout = std::chrono::milliseconds(300);
    // The wait keeps the shell alive past the 300 ms, and the sleep shares its process group,
    // which is what the kill is sent to. What was printed before the kill is kept.
    const RunResult result = shell("sleep 30 & echo started; wait", options);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.exited());
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(result.standardOutput, "started\n");
}

TEST(RunProgram, TellsASignalFromAnExit) {
    // $$ is the shell's own process ID, so the shell itself ends by the signal.
    const RunResult result = shell("kill -TERM $$");
    EXPECT_EQ(result.exitStatus, -1);
    EXPECT_EQ(result.signal, SIGTERM);
}

TEST(RunProgram, AProgramThatCannotStartThrows) {
    // posix_spawn's error number comes out as the exception.
    EXPECT_THROW(runProgram("/nonexistent/program"), std::system_error);
}

}  // namespace
}  // namespace zeljixo::test
