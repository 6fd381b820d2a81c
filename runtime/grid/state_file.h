// A job's state in the local grid: one small text file per job, written by
// the module when the job is submitted and by the node runner as the job
// runs. A state file is only ever replaced whole (written under a unique
// temporary name, synced, renamed over X, and the directory synced), so a
// reader never sees half of one, even after a crash.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace qxgrid {

// Why a file operation failed; empty when it did not.
struct FileError {
    std::string path;
    std::string reason;
    explicit operator bool() const { return !reason.empty(); }
};

std::string errnoText(int error);

// What a crash of the machine may do to a file just written: synced, it is
// there afterwards; replaced only, a reader sees the old file whole or the
// new one (or, after a crash, possibly neither), never half of one. What
// matters only while the machine runs (the job file the runner reads at
// once, the runner's identity, a job that has not ended) need not wait for
// the disk; a job's end must.
enum class Durability { synced, replaceOnly };

// Writes content to a new file beside path (created with O_EXCL, so that two
// writers never share one), renames it over path and, when synced, syncs the
// file before and the directory after. On failure path keeps what it held
// and the new file is gone.
FileError writeFileAtomically(const std::string& path, std::string_view content,
                              Durability durability = Durability::synced, mode_t mode = 0600);
// The whole file, or nothing when it cannot be read (errno tells why).
std::optional<std::string> readWholeFile(const std::string& path);

enum class JobPhase { pending, running, finished, failed };

// Times are Unix times in seconds with a fraction; 0 means none.
struct JobState {
    JobPhase phase = JobPhase::pending;
    std::string name;
    std::string host;
    double submitted = 0;
    double started = 0;
    double ended = 0;
    std::optional<int> returnCode;
};

inline bool hasEnded(JobPhase phase) { return phase == JobPhase::finished || phase == JobPhase::failed; }

std::string formatJobState(const JobState& state);
// Lines "key=value"; unknown keys are passed over so that older readers
// understand newer files. Nothing when the state line is missing or unknown.
std::optional<JobState> parseJobState(std::string_view text);

double unixTimeNow();

}  // namespace qxgrid
