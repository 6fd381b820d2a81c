// Starting the node runner of a claimed job, and asking a runner to end its
// job, as each system does it (runner_launch_posix.cpp: the module takes
// the runner's lock first and hands it down, and a termination request is
// SIGTERM; runner_launch_windows.cpp: the runner takes its lock itself, and
// the request is an event the runner waits on).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/grid/process_identity.h"
#include "runtime/grid/state_file.h"

namespace qxgrid {

struct LocalGrid;

class RunnerLaunch {
public:
    // Gets ready to start the job's runner; prepared() tells whether it can.
    RunnerLaunch(const LocalGrid& grid, const std::string& jobId);
    ~RunnerLaunch();
    RunnerLaunch(const RunnerLaunch&) = delete;
    RunnerLaunch& operator=(const RunnerLaunch&) = delete;

    // Why the runner cannot be started; empty when it can.
    const FileError& prepared() const { return failure_; }

    struct Started {
        int process = -1;   // the runner's pid
        std::string error;  // why it could not be started
    };
    // Starts the runner. Once this returns, a free lock of the job means
    // that its runner has gone.
    Started start();

private:
    const LocalGrid& grid_;
    std::string jobId_;
    FileError failure_;
    std::intptr_t lock_ = -1;  // what the module holds of the runner's lock
};

// Asks the recorded runner to end its job; empty when asked (or when the
// runner has gone meanwhile), else why it could not be asked.
std::string askRunnerToEnd(const ProcessIdentity& runner);

}  // namespace qxgrid
