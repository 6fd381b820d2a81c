#include "runtime/grid/spawn_detached.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/grid/child_process.h"
#include "runtime/grid/state_file.h"

namespace qxgrid {
namespace {

// The reports that travel from the children back to the caller.
struct SpawnReport {
    pid_t process;
    int error;      // errno of the failed step, 0 when the step worked
    int step;       // kStep...
};
constexpr int kStepForked = 0;
constexpr int kStepSession = 1;
constexpr int kStepOutput = 2;
constexpr int kStepExec = 3;
constexpr const char* kStepNames[] = {"fork", "setsid", "open the output", "exec"};

constexpr int kReportFd = 3;

// Everything below runs between fork and exec, so it only makes
// async-signal-safe calls.
[[noreturn]] void reportAndExit(int fd, pid_t process, int error, int step) {
    const SpawnReport report{process, error, step};
    [[maybe_unused]] const ssize_t written = ::write(fd, &report, sizeof report);
    _exit(127);
}

[[noreturn]] void becomeRunner(int reportFd, char* const* argv, const char* outputPath, int inheritedFd) {
    if (setsid() < 0) reportAndExit(reportFd, 0, errno, kStepSession);
    const int input = ::open("/dev/null", O_RDONLY);
    const int output = ::open(outputPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (input < 0 || output < 0) reportAndExit(reportFd, 0, errno, kStepOutput);
    // Out of the way first, so that no dup2 below lands on one of them.
    const int report = fcntl(reportFd, F_DUPFD_CLOEXEC, 10);
    const int handed = inheritedFd >= 0 ? fcntl(inheritedFd, F_DUPFD_CLOEXEC, 10) : -1;
    dup2(input, 0);
    dup2(output, 1);
    dup2(output, 2);
    // The report pipe stays as fd 3 and closes itself on exec; the handed
    // descriptor stays open across it.
    dup2(report, kReportFd);
    fcntl(kReportFd, F_SETFD, FD_CLOEXEC);
    static_assert(kHandedDownFd == kReportFd + 1);
    if (handed >= 0) dup2(handed, kHandedDownFd);
    close_range(handed >= 0 ? kHandedDownFd + 1 : kReportFd + 1, ~0u, 0);
    resetSignalsForChild();
    execv(argv[0], argv);
    reportAndExit(kReportFd, 0, errno, kStepExec);
}

// The middle process: starts the runner and ends at once, so that the
// runner is handed to init and the caller has only this one to reap.
[[noreturn]] void startRunner(int reportFd, char* const* argv, const char* outputPath, int inheritedFd) {
    const pid_t runner = fork();
    if (runner == 0) becomeRunner(reportFd, argv, outputPath, inheritedFd);
    const SpawnReport report{runner, runner < 0 ? errno : 0, kStepForked};
    [[maybe_unused]] const ssize_t written = ::write(reportFd, &report, sizeof report);
    _exit(0);
}

// Reads one report; false at the end of the pipe.
bool readReport(int fd, SpawnReport& report) {
    for (;;) {
        const ssize_t got = ::read(fd, &report, sizeof report);
        if (got < 0 && errno == EINTR) continue;
        return got == static_cast<ssize_t>(sizeof report);
    }
}

std::string describe(const SpawnReport& report) {
    return std::string("cannot ") + kStepNames[report.step] + ": " + errnoText(report.error);
}

}  // namespace

SpawnResult spawnDetached(const std::vector<std::string>& argv, const std::string& outputPath, int inheritedFd) {
    if (argv.empty()) return {-1, "no program"};
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {-1, "cannot make a pipe: " + errnoText(errno)};
    const pid_t middle = fork();
    if (middle == 0) {
        close(pipeFds[0]);
        startRunner(pipeFds[1], words.data(), outputPath.c_str(), inheritedFd);
    }
    const int forkError = errno;
    close(pipeFds[1]);
    SpawnResult result;
    if (middle < 0) {
        result.error = "cannot fork: " + errnoText(forkError);
    } else {
        // The middle process reports the runner's ID; the runner reports only
        // a failed start. The pipe ends when the middle process has ended and
        // the runner's exec has closed its end.
        bool forked = false;
        SpawnReport report{};
        while (readReport(pipeFds[0], report)) {
            if (report.error != 0 && result.error.empty()) result.error = describe(report);
            if (report.step == kStepForked && report.error == 0) {
                forked = true;
                result.process = report.process;
            }
        }
        if (!forked && result.error.empty()) result.error = "the starting process ended without a report";
        if (!result.error.empty()) result.process = -1;
        int ignored = 0;
        while (waitpid(middle, &ignored, 0) < 0 && errno == EINTR) {
        }
    }
    close(pipeFds[0]);
    return result;
}

}  // namespace qxgrid
