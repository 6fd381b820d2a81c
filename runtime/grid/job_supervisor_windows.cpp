#include "runtime/grid/job_supervisor.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "runtime/grid/command_line_windows.h"
#include "runtime/grid/local_files.h"
#include "runtime/grid/process_start_windows.h"
#include "runtime/grid/runner_names_windows.h"
#include "runtime/grid/windows_text.h"

namespace qxgrid {
namespace {

using Clock = std::chrono::steady_clock;

// What a job ended by a termination request returns, as the shell reports
// a SIGTERM on POSIX.
constexpr UINT kTerminatedCode = 128 + 15;
constexpr DWORD kFirstPollMs = 5;
constexpr DWORD kLongestPollMs = 200;

HANDLE asHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// A job object whose processes all end when its last handle closes: the
// runner's, so that a runner that dies takes its job with it.
WindowsHandle makeJobObject() {
    WindowsHandle job(::CreateJobObjectW(nullptr, runnerJobName(static_cast<int>(::GetCurrentProcessId())).c_str()));
    if (!job) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return WindowsHandle();
    }
    return job;
}

// The number of the job object's processes that have not ended.
DWORD activeProcesses(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr)) {
        return 0;
    }
    return accounting.ActiveProcesses;
}

WindowsHandle openFile(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
    return WindowsHandle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       disposition, flags, nullptr));
}

// The job's log: a file of the job's directory, never what a link there names.
WindowsHandle openLog(const std::string& path) {
    WindowsHandle log = openFile(wideOf(path), FILE_APPEND_DATA, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    BY_HANDLE_FILE_INFORMATION information{};
    if (log && (!::GetFileInformationByHandle(log.get(), &information) ||
                (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return WindowsHandle();
    }
    return log;
}

JobOutcome cannot(const std::string& what, const std::string& target, const std::string& why) {
    JobOutcome outcome;
    outcome.failure = "cannot " + what + " " + target + ": " + why;
    outcome.returnCode = 127;
    return outcome;
}

// The job from its start to the end of its last process.
class Supervision {
public:
    Supervision(HANDLE job, HANDLE leader, SignalWatch& signals) : job_(job), leader_(leader), signals_(signals) {}

    JobOutcome run() {
        bool leaderEnded = false;
        DWORD pause = kFirstPollMs;
        for (;;) {
            // Once asked, each pass ends the job's processes again: one that
            // a process of the job was starting meanwhile goes too.
            if (!terminating_) terminating_ = signals_.terminationRequested();
            if (terminating_) ::TerminateJobObject(job_, kTerminatedCode);
            if (!leaderEnded) leaderEnded = ::WaitForSingleObject(leader_, 0) == WAIT_OBJECT_0;
            if (leaderEnded && activeProcesses(job_) == 0) break;
            // The leader's end, or the request, wakes the runner at once;
            // what the leader left behind is counted now and then.
            if (leaderEnded || terminating_ || signals_.handle() == -1) {
                ::Sleep(pause);
            } else {
                const HANDLE waited[] = {leader_, asHandle(signals_.handle())};
                ::WaitForMultipleObjects(2, waited, FALSE, pause);
            }
            pause = std::min(pause * 2, kLongestPollMs);
        }
        DWORD code = 0;
        ::GetExitCodeProcess(leader_, &code);
        JobOutcome outcome;
        outcome.started = true;
        outcome.returnCode = static_cast<int>(code);
        outcome.exited = !terminating_;
        outcome.terminated = terminating_;
        return outcome;
    }

private:
    HANDLE job_;
    HANDLE leader_;
    SignalWatch& signals_;
    bool terminating_ = false;
};

}  // namespace

SignalWatch::SignalWatch() {
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, runnerEventName(static_cast<int>(::GetCurrentProcessId())).c_str());
    if (event) watch_ = reinterpret_cast<std::intptr_t>(event);
}

SignalWatch::~SignalWatch() {
    if (watch_ != -1) ::CloseHandle(asHandle(watch_));
}

void SignalWatch::drain() {}

bool SignalWatch::terminationRequested() {
    if (watch_ != -1 && ::WaitForSingleObject(asHandle(watch_), 0) == WAIT_OBJECT_0) terminationRequested_ = true;
    return terminationRequested_;
}

void SignalWatch::wait(int timeoutMs) {
    if (watch_ == -1) {
        ::Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return;
    }
    ::WaitForSingleObject(asHandle(watch_), timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
}

// The job object holds the job: nothing it starts can leave it.
bool becomeSubreaper() { return true; }

JobOutcome superviseJob(const JobLaunch& launch, SignalWatch& signals, int) {
    if (const std::string why = directoryProblem(launch.runDirectory); !why.empty()) {
        return cannot("enter the directory", launch.runDirectory, why);
    }
    std::string error;
    std::optional<std::wstring> line = commandLineOf(launch.argv, &error);
    if (!line) return cannot("run", launch.argv.empty() ? std::string() : launch.argv.front(), error);
    const WindowsHandle job = makeJobObject();
    if (!job) return cannot("make the job object for", launch.argv.front(), lastErrorText());
    const WindowsHandle log = openLog(launch.logPath);
    if (!log) return cannot("open the log", launch.logPath, lastErrorText());
    const WindowsHandle input = openFile(L"NUL", GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);

    // Suspended until it is in the job object, so that nothing it starts
    // can be outside it.
    const std::optional<StartedProcess> started =
        startProcess(nullptr, *line, CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW,
                     wideOf(launch.runDirectory).c_str(), input.get(), log.get());
    if (!started) return cannot("run", launch.argv.front(), lastErrorText());
    const WindowsHandle& leader = started->process;
    const WindowsHandle& thread = started->thread;
    if (!::AssignProcessToJobObject(job.get(), leader.get())) {
        const std::string why = lastErrorText();
        ::TerminateProcess(leader.get(), 127);
        return cannot("hold", launch.argv.front(), why);
    }
    ::ResumeThread(thread.get());
    return Supervision(job.get(), leader.get(), signals).run();
}

}  // namespace qxgrid
