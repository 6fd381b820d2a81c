#include "runtime/grid/settled_state.h"

#include "runtime/grid/local_files.h"
#include "runtime/grid/runner_lock.h"
#include "runtime/grid/state_directory.h"

namespace qxgrid {

std::optional<JobState> settledJobState(const std::string& root, std::string_view jobId, double now) {
    std::optional<JobState> state = readJobState(root, jobId);
    if (!state || hasEnded(state->phase)) return state;
    const std::string lock = runnerLockPath(root, jobId);
    // The module makes the lock before anything else of the job but its
    // directory; a job without one is still being set up.
    if (!pathExists(lock) || runnerIsAlive(lock)) return state;
    JobState failed = *state;
    failed.phase = JobPhase::failed;
    failed.ended = now;
    JobState kept;
    if (updateJobState(root, jobId, failed, &kept)) return failed;
    return kept;
}

}  // namespace qxgrid
