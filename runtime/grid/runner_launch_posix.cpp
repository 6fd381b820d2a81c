// The node runner on POSIX: the module takes the runner's lock before
// anything of the job but its directory exists and hands the descriptor
// down to the runner it starts; a termination request is SIGTERM.
#include "runtime/grid/runner_launch.h"

#include <cerrno>
#include <csignal>

#include "runtime/grid/local_provider.h"
#include "runtime/grid/runner_lock.h"
#include "runtime/grid/spawn_detached.h"
#include "runtime/grid/state_directory.h"
#include "runtime/grid/system_calls.h"

namespace qxgrid {

RunnerLaunch::RunnerLaunch(const LocalGrid& grid, const std::string& jobId) : grid_(grid), jobId_(jobId) {
    // The lock comes first: from here on a free lock means a job without runner.
    lock_ = takeRunnerLock(runnerLockPath(grid.stateRoot, jobId));
    if (lock_ < 0) failure_ = {runnerLockPath(grid.stateRoot, jobId), errnoText(errno)};
}

// The module's own descriptor goes when the submit is over; the runner keeps
// the lock through the one it was handed.
RunnerLaunch::~RunnerLaunch() {
    if (lock_ >= 0) systemCalls().close(static_cast<int>(lock_));
}

RunnerLaunch::Started RunnerLaunch::start() {
    const SpawnResult runner = spawnDetached({grid_.nodeRunner, grid_.stateRoot, jobId_},
                                             runnerLogPath(grid_.stateRoot, jobId_), static_cast<int>(lock_));
    return {runner.process, runner.error};
}

std::string askRunnerToEnd(const ProcessIdentity& runner) {
    if (systemCalls().kill(runner.pid, SIGTERM) != 0 && errno != ESRCH) return errnoText(errno);
    return {};
}

}  // namespace qxgrid
