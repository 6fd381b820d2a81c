#include "runtime/grid/node_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "runtime/grid/state_directory.h"
#include "runtime/grid/system_calls.h"

namespace qxgrid {
namespace {

namespace fs = std::filesystem;

// How long a program may take to end after a termination request before it
// is killed outright.
constexpr int kTerminationGraceMs = 5000;
constexpr int kSignalExitBase = 128;  // a program ended by signal N returns 128 + N, as in the shell

volatile std::sig_atomic_t terminationRequested = 0;

void onTerminate(int) { terminationRequested = 1; }

void watchForTermination() {
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    // The runner has no terminal; these must not end it while the job runs.
    signal(SIGHUP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
}

void complain(const std::string& what) { std::fprintf(stderr, "zelnode: %s\n", what.c_str()); }

std::string hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

// A marker holds one blank and a line end, as every marker file of the job
// directory does; only its name and time carry meaning.
bool writeMarker(const std::string& directory, const std::string& name) {
    const SystemCalls& calls = systemCalls();
    const std::string path = directory + "/" + name;
    const int fd = calls.open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        complain("cannot write the marker " + path + ": " + errnoText(errno));
        return false;
    }
    const bool written = calls.write(fd, " \n", 2) == 2;
    calls.close(fd);
    if (!written) complain("cannot write the marker " + path);
    return written;
}

// The file name without its extension (the part from the last dot on; a
// name that begins with its only dot has none).
std::string baseName(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

// The names of the stage-in list, one per line; none when it is missing.
std::vector<std::string> stageInNames(const std::string& jobDirectory) {
    std::vector<std::string> names;
    const auto text = readWholeFile(jobDirectory + "/" + kStageInList);
    if (!text) return names;
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        std::string name = text->substr(at, end - at);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (!name.empty()) names.push_back(std::move(name));
        at = end + 1;
    }
    return names;
}

bool stageIn(const std::string& jobDirectory, const std::string& nodeDirectory) {
    for (const std::string& name : stageInNames(jobDirectory)) {
        if (name.find('/') != std::string::npos || name == "." || name == "..") {
            complain("the stage-in list names \"" + name + "\", which is not a file name");
            return false;
        }
        std::error_code error;
        fs::copy(jobDirectory + "/" + name, nodeDirectory + "/" + name,
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive, error);
        if (error) {
            complain("cannot stage in " + name + ": " + error.message());
            return false;
        }
    }
    return true;
}

bool stageOut(const std::string& nodeDirectory, const std::string& jobDirectory) {
    std::error_code error;
    fs::copy(nodeDirectory, jobDirectory, fs::copy_options::overwrite_existing | fs::copy_options::recursive, error);
    if (error) complain("cannot stage out " + nodeDirectory + " to " + jobDirectory + ": " + error.message());
    return !error;
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

struct ProgramEnd {
    int returnCode = 0;
    bool exited = false;  // the program ended by itself with an exit status
};

ProgramEnd endOf(int status) {
    if (WIFEXITED(status)) return {WEXITSTATUS(status), true};
    if (WIFSIGNALED(status)) return {kSignalExitBase + WTERMSIG(status), false};
    return {kSignalExitBase, false};
}

void pauseBriefly() {
    const timespec pause{0, 50'000'000};
    nanosleep(&pause, nullptr);
}

// Waits for the program; once termination is asked for, gives it a grace
// period and then kills it.
int waitForProgram(pid_t child) {
    int status = 0;
    for (int waitedMs = 0;;) {
        const pid_t done = waitpid(child, &status, terminationRequested ? WNOHANG : 0);
        if (done == child) return status;
        if (done < 0 && errno != EINTR) return 0;
        if (!terminationRequested) continue;
        if (waitedMs >= kTerminationGraceMs) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        pauseBriefly();
        waitedMs += 50;
    }
}

[[noreturn]] void execProgram(const ProgramLaunch& launch, const std::string& runDirectory) {
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    const int log = open(launch.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
        close(log);
    }
    if (chdir(runDirectory.c_str()) != 0) {
        complain("cannot enter " + runDirectory + ": " + errnoText(errno));
        _exit(127);
    }
    std::vector<char*> words;
    for (const std::string& word : launch.argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    complain("cannot run " + launch.argv[0] + ": " + errnoText(errno));
    _exit(127);
}

ProgramEnd runProgram(const ProgramLaunch& launch, const std::string& runDirectory) {
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) execProgram(launch, runDirectory);
    if (child < 0) {
        complain("cannot fork: " + errnoText(errno));
        return {127, false};
    }
    return endOf(waitForProgram(child));
}

class StateKeeper {
public:
    StateKeeper(const NodeJob& job) : job_(job) {
        if (auto state = readJobState(job.stateRoot, job.jobId)) state_ = *state;
    }
    void start(const std::string& host) {
        state_.phase = JobPhase::running;
        state_.host = host;
        state_.started = unixTimeNow();
        save();
    }
    void end(bool finished, int returnCode) {
        state_.phase = finished ? JobPhase::finished : JobPhase::failed;
        state_.ended = unixTimeNow();
        state_.returnCode = returnCode;
        save();
    }

private:
    void save() {
        if (FileError error = writeJobState(job_.stateRoot, job_.jobId, state_)) {
            complain("cannot write the job state " + error.path + ": " + error.reason);
        }
    }
    const NodeJob& job_;
    JobState state_;
};

// The retrieval job: brings back what a staged job left on its node.
bool retrieveResults(const NodeJob& job) {
    const JobArguments& arguments = job.arguments;
    const std::string node = nodeDirectory(job.stateRoot, arguments.jobDirectory);
    std::error_code error;
    bool brought = true;
    if (fs::is_directory(node, error)) {
        brought = stageOut(node, arguments.workDirectory);
        if (brought || arguments.forceClean) removeTree(node);
    }
    return brought && writeMarker(arguments.workDirectory, kStageOutDone);
}

}  // namespace

ProgramLaunch programLaunch(const NodeJob& job, const std::string& runDirectory) {
    const JobArguments& arguments = job.arguments;
    ProgramLaunch launch;
    if (!arguments.command.empty()) {
        // Running the command is the job, so it goes through the shell.
        launch.argv = {"/bin/sh", "-c", arguments.command};
        launch.logPath = runDirectory + "/runcmd.log";
        return launch;
    }
    if (!job.batchCommand.empty()) {
        launch.argv.push_back(job.batchCommand);
        launch.argv.insert(launch.argv.end(), job.batchArguments.begin(), job.batchArguments.end());
    }
    launch.argv.push_back(runDirectory + "/" + arguments.program);
    for (std::string& word : splitWords(arguments.commandArguments)) launch.argv.push_back(std::move(word));
    launch.logPath = runDirectory + "/" + baseName(arguments.program) + ".log";
    return launch;
}

void markJobFailed(const std::string& stateRoot, const std::string& jobId, const std::string& why) {
    complain(why);
    JobState state = readJobState(stateRoot, jobId).value_or(JobState{});
    state.phase = JobPhase::failed;
    state.ended = unixTimeNow();
    writeJobState(stateRoot, jobId, state);
}

int runNodeJob(const NodeJob& job) {
    watchForTermination();
    const JobArguments& arguments = job.arguments;
    const std::string host = hostName();
    StateKeeper state(job);
    state.start(host);

    if (arguments.retrieval) {
        const bool brought = retrieveResults(job);
        state.end(brought, brought ? 0 : 1);
        return 0;
    }

    const std::string& jobDirectory = arguments.workDirectory;
    std::error_code error;
    if (!fs::is_directory(jobDirectory, error)) {
        complain("the work directory " + jobDirectory + " does not exist");
        state.end(false, 127);
        return 1;
    }
    writeMarker(jobDirectory, "host." + host);

    std::string runDirectory = jobDirectory;
    bool ready = true;
    if (arguments.staging()) {
        runDirectory = nodeDirectory(job.stateRoot, arguments.jobDirectory);
        ready = !makeDirectories(runDirectory) && stageIn(jobDirectory, runDirectory);
    }

    ProgramEnd end{kSignalExitBase + SIGTERM, false};
    if (!ready) {
        end = {127, false};
    } else if (!terminationRequested) {
        end = runProgram(programLaunch(job, runDirectory), runDirectory);
    }
    const bool finished = end.exited && !terminationRequested;

    if (arguments.staging() && ready && !terminationRequested) {
        if (stageOut(runDirectory, jobDirectory) && writeMarker(jobDirectory, kStageOutDone)) removeTree(runDirectory);
    }
    writeMarker(jobDirectory, "time.end." + std::to_string(end.returnCode));
    state.end(finished, end.returnCode);
    return 0;
}

}  // namespace qxgrid
