// Where the local grid keeps its jobs: one state directory per user, holding
//   jobs/local-<n>/state    the job's state file (see state_file.h)
//   jobs/local-<n>/pid      the process group of the job's node runner
//   jobs/local-<n>/runner.log  what the node runner itself had to say
//   nodes/<job directory>/  the node's own copy of a job that stages its files
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "runtime/grid/state_file.h"

namespace qxgrid {

// ZELJIXO_GRID_STATE when set, else $XDG_STATE_HOME/zeljixo-grid, else
// $HOME/.local/state/zeljixo-grid.
std::string defaultStateRoot();

std::string jobStateDirectory(const std::string& root, std::string_view jobId);
std::string nodeDirectory(const std::string& root, std::string_view jobDirectoryName);

// Creates the directory and the ones above it.
FileError makeDirectories(const std::string& path);

// Claims the next free job ID ("local-<n>", n above every existing one) by
// creating its state directory; a directory that another process made first
// is passed over.
FileError claimJobId(const std::string& root, std::string& jobId);

// The job's state, or nothing when the job has no state directory. A claimed
// job whose state file is not written yet counts as pending.
std::optional<JobState> readJobState(const std::string& root, std::string_view jobId);
FileError writeJobState(const std::string& root, std::string_view jobId, const JobState& state);

FileError writeRunnerGroup(const std::string& root, std::string_view jobId, pid_t group);
std::optional<pid_t> readRunnerGroup(const std::string& root, std::string_view jobId);

}  // namespace qxgrid
