#include "runtime/grid/job_supervisor.h"

#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>

#include "runtime/grid/child_process.h"
#include "runtime/grid/key_value_text.h"
#include "runtime/grid/process_identity.h"
#include "runtime/grid/state_file.h"

namespace qxgrid {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSignalExitBase = 128;  // a program ended by signal N returns 128 + N, as in the shell
constexpr int kFirstKillPauseMs = 20;
constexpr int kLongestKillPauseMs = 1000;

sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGCHLD);
    return set;
}

// Why a child could not become the job: the step and its errno, sent through
// a pipe that closes on exec.
struct StartFailure {
    int step;
    int error;
};
constexpr const char* kStepNames[] = {"open the log", "enter the directory", "run"};

[[noreturn]] void reportAndExit(int fd, int step) {
    const StartFailure failure{step, errno};
    [[maybe_unused]] const ssize_t written = write(fd, &failure, sizeof failure);
    _exit(127);
}

[[noreturn]] void becomeJob(const JobLaunch& launch, int reportFd) {
    setpgid(0, 0);
    resetSignalsForChild();
    // The log is a file of the job's directory, never what a link there names.
    const int log = open(launch.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (log < 0) reportAndExit(reportFd, 0);
    dup2(log, 1);
    dup2(log, 2);
    if (chdir(launch.runDirectory.c_str()) != 0) reportAndExit(reportFd, 1);
    std::vector<char*> words;
    for (const std::string& word : launch.argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    reportAndExit(reportFd, 2);
}

// The runner's children as the kernel lists them; every process of /proc
// whose parent is the runner where the kernel keeps no such list.
std::vector<pid_t> childrenOfThisProcess() {
    const pid_t self = getpid();
    std::vector<pid_t> children;
    if (const auto text = readWholeFile("/proc/self/task/" + std::to_string(self) + "/children")) {
        std::string_view rest = *text;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find(' '), rest.size());
            if (const auto pid = numberOf<pid_t>(rest.substr(0, end))) children.push_back(*pid);
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        return children;
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const auto pid = numberOf<pid_t>(entry.path().filename().string());
        if (!pid) continue;
        const auto stat = processStatOf(*pid);
        if (stat && stat->parent == self) children.push_back(*pid);
    }
    return children;
}

int returnCodeOf(int status, bool& exited) {
    exited = WIFEXITED(status);
    if (exited) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return kSignalExitBase + WTERMSIG(status);
    return kSignalExitBase;
}

int millisecondsUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

// The job from its start to the end of its last process.
class Supervision {
public:
    Supervision(pid_t leader, SignalWatch& signals, int graceMs)
        : leader_(leader), signals_(signals), graceMs_(graceMs) {}

    JobOutcome run() {
        for (;;) {
            reapAllButTheLeader();
            noteTheLeadersEnd();
            const std::vector<pid_t> others = othersLeft();
            if (leaderEnded_ && others.empty()) break;
            if (signals_.terminationRequested()) terminate(others);
            waitForNews();
        }
        int status = 0;
        while (waitpid(leader_, &status, 0) < 0 && errno == EINTR) {
        }
        leaderReaped_ = true;
        // The kernel's list of children can miss one that is just being
        // made; only waitpid's ECHILD says that none is left.
        while (anyChildLeft()) {
            if (signals_.terminationRequested()) terminate(childrenOfThisProcess());
            waitForNews();
        }
        JobOutcome outcome;
        outcome.started = true;
        outcome.returnCode = returnCodeOf(status, outcome.exited);
        outcome.terminated = terminating_;
        return outcome;
    }

private:
    void waitForNews() { signals_.wait(terminating_ ? millisecondsUntil(nextSignal_) : -1); }

    void reapAllButTheLeader() {
        for (const pid_t child : childrenOfThisProcess()) {
            int ignored = 0;
            if (child != leader_) waitpid(child, &ignored, WNOHANG);
        }
    }

    // Reaps what has ended; true while a child lives.
    static bool anyChildLeft() {
        for (;;) {
            int ignored = 0;
            const pid_t reaped = waitpid(-1, &ignored, WNOHANG);
            if (reaped > 0) continue;
            return reaped == 0 || (reaped < 0 && errno == EINTR);
        }
    }

    // Learns of the leader's end without reaping it: a zombie keeps its
    // process group's ID from being handed out again.
    void noteTheLeadersEnd() {
        if (leaderEnded_) return;
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(leader_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == leader_) {
            leaderEnded_ = true;
        }
    }

    std::vector<pid_t> othersLeft() const {
        std::vector<pid_t> others = childrenOfThisProcess();
        std::erase(others, leader_);
        return others;
    }

    // The group is signalled only while its leader is unreaped, so that its
    // ID still names this job's group.
    void terminate(const std::vector<pid_t>& others) {
        if (!terminating_) {
            terminating_ = true;
            if (!leaderReaped_) {
                killpg(leader_, SIGCONT);
                killpg(leader_, SIGTERM);
            }
            nextSignal_ = Clock::now() + std::chrono::milliseconds(graceMs_);
            return;
        }
        if (Clock::now() < nextSignal_) return;
        if (!leaderReaped_) killpg(leader_, SIGKILL);
        for (const pid_t child : others) {
            if (child != leader_) kill(child, SIGKILL);
        }
        nextSignal_ = Clock::now() + std::chrono::milliseconds(killPauseMs_);
        killPauseMs_ = std::min(killPauseMs_ * 2, kLongestKillPauseMs);
    }

    pid_t leader_;
    SignalWatch& signals_;
    int graceMs_;
    bool leaderEnded_ = false;
    bool leaderReaped_ = false;
    bool terminating_ = false;
    Clock::time_point nextSignal_{};
    int killPauseMs_ = kFirstKillPauseMs;
};

}  // namespace

SignalWatch::SignalWatch() {
    const sigset_t set = watchedSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    watch_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    // The runner has no terminal; these must not end it while the job runs.
    signal(SIGHUP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

SignalWatch::~SignalWatch() {
    if (watch_ >= 0) close(static_cast<int>(watch_));
}

void SignalWatch::drain() {
    signalfd_siginfo info{};
    while (read(static_cast<int>(watch_), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        unseenNews_ = true;
        if (info.ssi_signo == SIGTERM) terminationRequested_ = true;
    }
}

bool SignalWatch::terminationRequested() {
    drain();
    return terminationRequested_;
}

void SignalWatch::wait(int timeoutMs) {
    // A SIGCHLD that terminationRequested() read since the last wait is news
    // the caller has not looked at yet: waiting for the next one could be
    // waiting for ever.
    drain();
    if (!unseenNews_) {
        pollfd watched{static_cast<int>(watch_), POLLIN, 0};
        while (poll(&watched, 1, timeoutMs) < 0 && errno == EINTR) {
        }
        drain();
    }
    unseenNews_ = false;
}

bool becomeSubreaper() { return prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

JobOutcome superviseJob(const JobLaunch& launch, SignalWatch& signals, int graceMs) {
    JobOutcome outcome;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        outcome.failure = "cannot make a pipe: " + errnoText(errno);
        return outcome;
    }
    const pid_t leader = fork();
    if (leader == 0) {
        close(report[0]);
        becomeJob(launch, report[1]);
    }
    close(report[1]);
    if (leader < 0) {
        outcome.failure = "cannot fork: " + errnoText(errno);
        close(report[0]);
        return outcome;
    }
    // Both sides set the group, so that it is in place whichever runs first.
    setpgid(leader, leader);
    StartFailure failure{};
    ssize_t got = 0;
    while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int ignored = 0;
        while (waitpid(leader, &ignored, 0) < 0 && errno == EINTR) {
        }
        const std::string target = failure.step == 0 ? launch.logPath
                                   : failure.step == 1 ? launch.runDirectory
                                                       : launch.argv.front();
        outcome.failure = std::string("cannot ") + kStepNames[failure.step] + " " + target + ": " +
                          errnoText(failure.error);
        outcome.returnCode = 127;
        return outcome;
    }
    return Supervision(leader, signals, graceMs).run();
}

}  // namespace qxgrid
