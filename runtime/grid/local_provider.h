// The local grid: every job runs on this machine as a detached process group
// under the node runner, and its ID, state, host and times live in the state
// directory (state_directory.h). The module side writes a job's first state
// and starts the runner; from then on only the runner writes the state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qx/types.h"
#include "runtime/grid/grid_definition.h"
#include "runtime/grid/state_file.h"

namespace qxgrid {

struct LocalGrid {
    std::string stateRoot;
    std::string nodeRunner;  // the path of zelnode
};

// A failure: the status and the two texts that go with it (see qx/grid.h).
struct ProviderFailure {
    StatusCode status = 0;
    std::string first;
    std::string second;
    explicit operator bool() const { return status != 0; }
};

struct SubmitRequest {
    std::string jobName;
    std::string argumentText;  // UTF-8
    const GridServer* server = nullptr;
    std::size_t idCapacity = 64;  // the caller's room for the job ID
};

ProviderFailure submitLocalJob(const LocalGrid& grid, const SubmitRequest& request, std::string& jobId);

// The job's state as its state file has it, except that a job whose runner
// has vanished without writing an end counts as failed. Nothing for an
// unknown job.
std::optional<JobState> localJobState(const LocalGrid& grid, const std::string& jobId);

// Sends SIGTERM to the job's process group. A job that has ended already is
// left alone.
ProviderFailure terminateLocalJob(const LocalGrid& grid, const std::string& jobId);

// The node runner's command line: the state root, the job ID, the argument
// text, the batch command and the batch arguments.
std::vector<std::string> nodeRunnerCommand(const LocalGrid& grid, const std::string& jobId,
                                           const SubmitRequest& request);

}  // namespace qxgrid
