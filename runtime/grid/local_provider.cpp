#include "runtime/grid/local_provider.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

#include "qx/grid.h"
#include "runtime/grid/spawn_detached.h"
#include "runtime/grid/state_directory.h"
#include "runtime/grid/system_calls.h"

namespace qxgrid {
namespace {

bool hasEnded(JobPhase phase) { return phase == JobPhase::finished || phase == JobPhase::failed; }

// True when no process of the group is left.
bool groupHasVanished(pid_t group) { return systemCalls().kill(-group, 0) != 0 && errno == ESRCH; }

ProviderFailure stateFailure(const FileError& error) {
    return {qx::kGridStateUnwritable, error.path, error.reason};
}

// Marks a job that never got going as failed, so that no status query waits
// for it; a failure to do so leaves the runner's own check (a vanished group
// counts as failed) to tell the truth.
void markNeverStarted(const LocalGrid& grid, const std::string& jobId, JobState state) {
    state.phase = JobPhase::failed;
    state.ended = unixTimeNow();
    writeJobState(grid.stateRoot, jobId, state);
}

}  // namespace

std::vector<std::string> nodeRunnerCommand(const LocalGrid& grid, const std::string& jobId,
                                           const SubmitRequest& request) {
    std::vector<std::string> command{grid.nodeRunner, grid.stateRoot, jobId, request.argumentText,
                                     request.server->batchCommand};
    command.insert(command.end(), request.server->batchArguments.begin(), request.server->batchArguments.end());
    return command;
}

ProviderFailure submitLocalJob(const LocalGrid& grid, const SubmitRequest& request, std::string& jobId) {
    std::string claimed;
    if (FileError error = claimJobId(grid.stateRoot, claimed)) return stateFailure(error);
    if (claimed.size() > request.idCapacity) {
        std::error_code ignored;
        std::filesystem::remove_all(jobStateDirectory(grid.stateRoot, claimed), ignored);
        return {qx::kGridIdTooLong, claimed, {}};
    }
    JobState state;
    state.name = request.jobName;
    state.submitted = unixTimeNow();
    if (FileError error = writeJobState(grid.stateRoot, claimed, state)) return stateFailure(error);

    const SpawnResult runner = spawnDetached(nodeRunnerCommand(grid, claimed, request),
                                             jobStateDirectory(grid.stateRoot, claimed) + "/runner.log");
    if (runner.process <= 0) {
        markNeverStarted(grid, claimed, state);
        return {qx::kGridSubmitFailed, request.jobName, grid.nodeRunner + ": " + runner.error};
    }
    if (FileError error = writeRunnerGroup(grid.stateRoot, claimed, runner.process)) {
        // A job that could never be terminated must not run.
        systemCalls().kill(-runner.process, SIGKILL);
        markNeverStarted(grid, claimed, state);
        return stateFailure(error);
    }
    jobId = claimed;
    return {};
}

std::optional<JobState> localJobState(const LocalGrid& grid, const std::string& jobId) {
    std::optional<JobState> state = readJobState(grid.stateRoot, jobId);
    if (!state || hasEnded(state->phase)) return state;
    const std::optional<pid_t> group = readRunnerGroup(grid.stateRoot, jobId);
    if (!group || !groupHasVanished(*group)) return state;
    // The runner may have written its end just before it went.
    state = readJobState(grid.stateRoot, jobId);
    if (state && !hasEnded(state->phase)) state->phase = JobPhase::failed;
    return state;
}

ProviderFailure terminateLocalJob(const LocalGrid& grid, const std::string& jobId) {
    const std::optional<JobState> state = readJobState(grid.stateRoot, jobId);
    if (!state) return {qx::kGridJobUnknown, jobId, {}};
    if (hasEnded(state->phase)) return {};
    const std::optional<pid_t> group = readRunnerGroup(grid.stateRoot, jobId);
    if (!group) return {qx::kGridTerminateFailed, jobId, "no process group is recorded for the job"};
    if (systemCalls().kill(-*group, SIGTERM) != 0 && errno != ESRCH) {
        return {qx::kGridTerminateFailed, jobId, errnoText(errno)};
    }
    return {};
}

}  // namespace qxgrid
