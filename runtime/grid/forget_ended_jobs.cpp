#include "runtime/grid/forget_ended_jobs.h"

#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

#include "runtime/grid/key_value_text.h"
#include "runtime/grid/settled_state.h"
#include "runtime/grid/state_directory.h"

namespace qxgrid {
namespace {

namespace fs = std::filesystem;

// The stamp file holds the time of the last sweep. Holding its lock keeps a
// second sweep from running beside the first.
class SweepStamp {
public:
    explicit SweepStamp(const std::string& root)
        : fd_(open((root + "/forget.stamp").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~SweepStamp() {
        if (fd_ >= 0) close(fd_);
    }
    SweepStamp(const SweepStamp&) = delete;
    SweepStamp& operator=(const SweepStamp&) = delete;

    bool isDue(double now) const {
        if (fd_ < 0) return false;
        char text[64] = {};
        const ssize_t got = pread(fd_, text, sizeof text - 1, 0);
        const double last = got > 0 ? numberOf<double>(std::string_view(text, static_cast<std::size_t>(got))).value_or(0) : 0;
        return now - last >= kForgetSweepInterval || now < last;
    }
    void mark(double now) const {
        char text[64];
        const int length = std::snprintf(text, sizeof text, "%.0f", now);
        if (ftruncate(fd_, 0) != 0) return;
        [[maybe_unused]] const ssize_t written = pwrite(fd_, text, static_cast<std::size_t>(length), 0);
    }

private:
    int fd_;
};

// A job whose runner has gone ends now, as a status query would say; one
// that ended long enough ago goes.
void sweepJob(const std::string& root, const std::string& jobId, double forgetAfterSeconds, double now) {
    const std::optional<JobState> state = settledJobState(root, jobId, now);
    if (state && hasEnded(state->phase) && state->ended > 0 && now - state->ended > forgetAfterSeconds) {
        std::error_code ignored;
        fs::remove_all(jobStateDirectory(root, jobId), ignored);
    }
}

}  // namespace

void forgetEndedJobs(const std::string& root, double forgetAfterSeconds, double now) {
    const SweepStamp stamp(root);
    if (!stamp.isDue(now)) return;
    stamp.mark(now);
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root + "/jobs", ignored)) {
        const std::string jobId = entry.path().filename().string();
        if (isLocalJobId(jobId)) sweepJob(root, jobId, forgetAfterSeconds, now);
    }
}

}  // namespace qxgrid
