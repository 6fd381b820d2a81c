// The local grid: every job runs on this machine under a node runner that
// holds it (job_supervisor.h), and its ID, state, host and times live in the
// state directory (state_directory.h). The module side claims the job,
// writes its file and first state and starts the runner; from then on the
// runner writes the state, and the provider only reads it (marking a job
// whose runner has gone as failed).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "qx/types.h"
#include "runtime/grid/grid_definition.h"
#include "runtime/grid/state_file.h"

namespace qxgrid {

// How long a job may take to end after a termination request before it is
// killed outright, and how much longer terminateJob waits for its end.
inline constexpr int kTerminationGraceMs = 5000;
inline constexpr int kTerminationMarginMs = 5000;

struct LocalGrid {
    std::string stateRoot;
    std::string nodeRunner;  // the path of zelnode
    std::string codeset = "UTF-8";  // the submitting session's (session_codeset.h)
    int terminationGraceMs = kTerminationGraceMs;
};

// A failure: the status and the two texts that go with it (see qx/grid.h).
struct ProviderFailure {
    StatusCode status = 0;
    std::string first;
    std::string second;
    bool silent = false;  // its reason has been recorded in this session already
    explicit operator bool() const { return status != 0; }
};

struct SubmitRequest {
    std::string jobName;
    std::string argumentText;  // UTF-8
    const GridServer* server = nullptr;
    std::size_t idCapacity = 64;  // the caller's room for the job ID
    // What a cluster scheduler reads; the local grid has no use for them.
    std::string workloadList;  // comma-separated
    std::string jobOptions;
    bool restart = false;      // the job may be run again (requeued)
};

ProviderFailure submitLocalJob(const LocalGrid& grid, const SubmitRequest& request, std::string& jobId);

// The files a runner needs before it starts, in the state directory of a
// claimed job: the job file and the first state. On failure the claim is
// forgotten. *state gets the first state.
ProviderFailure writeJobFiles(const LocalGrid& grid, const SubmitRequest& request, const std::string& jobId,
                              JobState& state);
// Removes a claimed job's state directory.
void forgetClaim(const LocalGrid& grid, const std::string& jobId);

// The job's state (settled_state.h). Nothing for a job the provider does not
// know: never submitted here, forgotten, or not an ID of this provider.
std::optional<JobState> localJobState(const LocalGrid& grid, const std::string& jobId);

// Asks the job's runner to end the job and waits until no process of the job
// is left: at most the grace time and the margin. A job that has ended
// already gets no signal at all.
ProviderFailure terminateLocalJob(const LocalGrid& grid, const std::string& jobId);

// The reason of a terminate whose job still has processes when the wait for
// its end is over; every provider words it alike.
std::string stillThereAfter(std::chrono::milliseconds waited);

}  // namespace qxgrid
