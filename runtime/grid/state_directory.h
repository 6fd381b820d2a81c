// Where the local grid keeps its jobs: one state directory per user (mode
// 0700), which several machines may share through one home directory:
//   jobs/<ID>/state        the job's state file (state_file.h), replaced whole
//   jobs/<ID>/state.lock   serialises the writers of the state
//   jobs/<ID>/job          the job file (job_file.h), mode 0600
//   jobs/<ID>/runner       the identity of the job's node runner (process_identity.h)
//   jobs/<ID>/runner.lock  locked by the node runner for as long as it lives
//   jobs/<ID>/command.sh   the command of a command job, for the shell, mode 0600
//   jobs/<ID>/runner.log   what the node runner itself had to say
//   nodes/<job directory>/ the node's own copy of a job that stages its files
//   forget.stamp           when ended jobs were last forgotten
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/grid/process_identity.h"
#include "runtime/grid/state_file.h"

namespace qxgrid {

// ZELJIXO_GRID_STATE when set, else $XDG_STATE_HOME/zeljixo-grid, else
// $HOME/.local/state/zeljixo-grid; a relative one taken from the current
// directory.
std::string defaultStateRoot();

std::string jobStateDirectory(const std::string& root, std::string_view jobId);
std::string jobFilePath(const std::string& root, std::string_view jobId);
std::string runnerIdentityPath(const std::string& root, std::string_view jobId);
std::string runnerLockPath(const std::string& root, std::string_view jobId);
std::string commandScriptPath(const std::string& root, std::string_view jobId);
std::string runnerLogPath(const std::string& root, std::string_view jobId);
std::string nodeDirectory(const std::string& root, std::string_view jobDirectoryName);

// Creates the directory and the ones above it, each missing one with mode 0700.
FileError makeDirectories(const std::string& path);

// A job ID that this provider can have made: "local-", the UTC time of the
// claim as YYYYMMDDhhmmss, "-" and eight hexadecimal digits; at most 64
// ASCII units, valid as a file name (the program names a marker after it).
bool isLocalJobId(std::string_view jobId);

// Claims a new job ID by creating its state directory. The time and the
// random digits make a name that two machines, or this one after it has
// forgotten old jobs, do not make again; the creation, which fails for a
// name that exists, settles the rare clash.
using RandomSource = std::function<std::uint32_t()>;
std::uint32_t systemRandom();
FileError claimJobId(const std::string& root, std::string& jobId, const RandomSource& random = systemRandom);

// The job's state, or nothing when the provider does not know the job. A
// claimed job whose state file is not written yet counts as pending.
std::optional<JobState> readJobState(const std::string& root, std::string_view jobId);
// The first state, written before the runner starts.
FileError writeJobState(const std::string& root, std::string_view jobId, const JobState& state);
// A later state, under the job's writer lock: a job that has ended keeps its
// first end, whoever writes after it. *current gets the state that holds.
FileError updateJobState(const std::string& root, std::string_view jobId, const JobState& next,
                         JobState* current = nullptr);

FileError writeRunnerIdentity(const std::string& root, std::string_view jobId, const ProcessIdentity& identity);
std::optional<ProcessIdentity> readRunnerIdentity(const std::string& root, std::string_view jobId);

}  // namespace qxgrid
