// Runs a program as a user would and collects what it did: its standard
// output and error, its exit status. For end-to-end tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zeljixo::test {

struct RunOptions {
    // The words after the program's name.
    std::vector<std::string> arguments;
    // The program's name as it sees it (argv[0]); empty: the program's path.
    std::string programName;
    // Changes to the environment: a value sets the variable, nullopt removes it.
    std::map<std::string, std::optional<std::string>> environment;
    // Start from an empty environment instead of this process's own.
    bool cleanEnvironment = false;
    // The working directory; empty: this process's own.
    std::filesystem::path workingDirectory;
    // What the program reads on its standard input, which then ends.
    std::string standardInput;
    // Where the standard output goes instead of being collected (a file
    // opened for writing, such as /dev/full); empty: collected.
    std::filesystem::path standardOutputFile;
    // Standard descriptors (0, 1, 2) that the program starts with closed.
    std::vector<int> closedDescriptors;
    // A program still running then is killed (with its process group).
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // Sends SIGINT to the program's process group, as Ctrl-C at a terminal
    // does, once the standard output holds this text.
    std::string interruptOnOutput;
};

struct RunResult {
    // The exit status, or -1 when the program did not exit by itself.
    int exitStatus = -1;
    // The signal that ended the program, 0 if none.
    int signal = 0;
    bool timedOut = false;
    std::string standardOutput;
    std::string standardError;

    bool exited() const { return exitStatus >= 0; }
};

// Throws std::system_error when the program cannot be started at all.
RunResult runProgram(const std::filesystem::path& program, const RunOptions& options = {});

// For test failure messages: the status and both outputs.
std::string describe(const RunResult& result);

}  // namespace zeljixo::test
