// A job's state in the local grid: one small text file per job, written by
// the module when the job is submitted and by the node runner as the job
// runs. A state file is only ever replaced whole (written as X.new, synced,
// renamed over X), so a reader never sees half of one, even after a crash.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qxgrid {

// Why a file operation failed; empty when it did not.
struct FileError {
    std::string path;
    std::string reason;
    explicit operator bool() const { return !reason.empty(); }
};

std::string errnoText(int error);

// Writes content to path as path.new, syncs it and renames it over path. On
// failure path keeps what it held and path.new is gone.
FileError writeFileAtomically(const std::string& path, std::string_view content);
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

std::string formatJobState(const JobState& state);
// Lines "key=value"; unknown keys are passed over so that older readers
// understand newer files. Nothing when the state line is missing or unknown.
std::optional<JobState> parseJobState(std::string_view text);

double unixTimeNow();

}  // namespace qxgrid
