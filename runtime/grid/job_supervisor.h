// How the node runner holds a job: the job gets a process group of its own;
// the runner is its subreaper, so that every process the job leaves behind
// (a double-forked one too) comes back to the runner instead of to init; and
// the job has ended only when no process of it is left.
//
// A termination request (SIGTERM to the runner) sends SIGCONT and SIGTERM to
// the job's group, waits the grace time, then sends SIGKILL to the group and
// to every other child of the runner, again and again with growing pauses,
// until none is left. The job's first process (the group's leader) is reaped
// last, so that the group's ID cannot be handed to another process while
// signals still go to it.
//
// On Windows (job_supervisor_windows.cpp) the job's processes are kept in a
// job object that ends them all when the runner's handle of it closes; a
// termination request (the runner's event) ends the job object, and the job
// has ended when the job object counts no process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qxgrid {

// The signals the runner waits for: SIGTERM (a termination request) and
// SIGCHLD. Made once, before the runner starts any child; it blocks both and
// ignores the signals of a terminal. On Windows: the runner's event.
class SignalWatch {
public:
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // True from the first termination request on.
    bool terminationRequested();
    // Waits until a signal arrives or the time is up (-1: no limit); returns
    // at once for a signal that came since the last wait, even one that
    // terminationRequested() has already read.
    void wait(int timeoutMs);
    // The system's object behind the watch, for a wait on it beside others.
    std::intptr_t handle() const { return watch_; }

private:
    void drain();
    // A signalfd on POSIX, an event HANDLE on Windows; -1 is neither.
    std::intptr_t watch_ = -1;
    bool terminationRequested_ = false;
    bool unseenNews_ = false;  // a signal read since the last wait
};

struct JobLaunch {
    std::vector<std::string> argv;  // argv[0] is looked up in PATH
    std::string runDirectory;
    std::string logPath;            // standard output and error, appended to
};

struct JobOutcome {
    bool started = false;     // the program was executed
    std::string failure;      // why not
    int returnCode = 0;       // the exit status, or 128 + the signal that ended it
    bool exited = false;      // it ended with an exit status of its own
    bool terminated = false;  // a termination request came while it ran
};

// Makes this process the subreaper of what it starts.
bool becomeSubreaper();

JobOutcome superviseJob(const JobLaunch& launch, SignalWatch& signals, int graceMs);

}  // namespace qxgrid
