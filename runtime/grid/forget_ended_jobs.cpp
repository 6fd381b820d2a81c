#include "runtime/grid/forget_ended_jobs.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "runtime/grid/file_lock.h"
#include "runtime/grid/key_value_text.h"
#include "runtime/grid/local_files.h"
#include "runtime/grid/settled_state.h"
#include "runtime/grid/state_directory.h"

namespace qxgrid {
namespace {

namespace fs = std::filesystem;

// The stamp file holds the time of the last sweep. Holding its lock keeps a
// second sweep from running beside the first.
class SweepStamp {
public:
    explicit SweepStamp(const std::string& root) : lock_(root + "/forget.stamp", FileLock::Wait::no) {}

    bool isDue(double now) const {
        if (!lock_.held()) return false;
        const double last = numberOf<double>(lock_.content().value_or("")).value_or(0);
        return now - last >= kForgetSweepInterval || now < last;
    }
    void mark(double now) const {
        char text[64];
        const int length = std::snprintf(text, sizeof text, "%.0f", now);
        lock_.replaceContent({text, static_cast<std::size_t>(length)});
    }

private:
    FileLock lock_;
};

// A job whose runner has gone ends now, as a status query would say; one
// that ended long enough ago goes.
void sweepJob(const std::string& root, const std::string& jobId, double forgetAfterSeconds, double now) {
    const std::optional<JobState> state = settledJobState(root, jobId, now);
    if (state && hasEnded(state->phase) && state->ended > 0 && now - state->ended > forgetAfterSeconds) {
        std::error_code ignored;
        fs::remove_all(fileSystemPath(jobStateDirectory(root, jobId)), ignored);
    }
}

}  // namespace

void forgetEndedJobs(const std::string& root, double forgetAfterSeconds, double now) {
    const SweepStamp stamp(root);
    if (!stamp.isDue(now)) return;
    stamp.mark(now);
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fileSystemPath(root + "/jobs"), ignored)) {
        const std::string jobId = entry.path().filename().string();
        if (isLocalJobId(jobId)) sweepJob(root, jobId, forgetAfterSeconds, now);
    }
}

}  // namespace qxgrid
