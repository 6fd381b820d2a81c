#include "runtime/grid/state_directory.h"

#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "runtime/grid/system_calls.h"

namespace qxgrid {
namespace {

constexpr std::string_view kJobPrefix = "local-";
constexpr std::size_t kStampLength = 14;  // YYYYMMDDhhmmss
constexpr std::size_t kRandomDigits = 8;
constexpr int kClaimAttempts = 16;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

std::string utcStamp(std::time_t now) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &utc);
    return stamp;
}

std::string jobIdCandidate(std::time_t now, std::uint32_t random) {
    char digits[kRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", random);
    return std::string(kJobPrefix) + utcStamp(now) + "-" + digits;
}

// Holds the job's writer lock for as long as it lives.
class StateWriterLock {
public:
    StateWriterLock(const std::string& root, std::string_view jobId)
        : fd_(systemCalls().open((jobStateDirectory(root, jobId) + "/state.lock").c_str(),
                                 O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~StateWriterLock() {
        if (fd_ >= 0) systemCalls().close(fd_);
    }
    StateWriterLock(const StateWriterLock&) = delete;
    StateWriterLock& operator=(const StateWriterLock&) = delete;

private:
    int fd_;
};

std::string jobPath(const std::string& root, std::string_view jobId, std::string_view name) {
    return jobStateDirectory(root, jobId) + "/" + std::string(name);
}

}  // namespace

namespace {

std::string configuredStateRoot() {
    if (std::string root = environment("ZELJIXO_GRID_STATE"); !root.empty()) return root;
    if (std::string xdg = environment("XDG_STATE_HOME"); !xdg.empty()) return xdg + "/zeljixo-grid";
    return environment("HOME") + "/.local/state/zeljixo-grid";
}

}  // namespace

std::string defaultStateRoot() {
    // The runner hands paths below the root to a job that runs in another
    // directory: they must not depend on the current one.
    std::string root = configuredStateRoot();
    if (root.front() == '/') return root;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(root, error);
    return error ? root : absolute.lexically_normal().string();
}

std::string jobStateDirectory(const std::string& root, std::string_view jobId) {
    return root + "/jobs/" + std::string(jobId);
}
std::string jobFilePath(const std::string& root, std::string_view jobId) { return jobPath(root, jobId, "job"); }
std::string runnerIdentityPath(const std::string& root, std::string_view jobId) {
    return jobPath(root, jobId, "runner");
}
std::string runnerLockPath(const std::string& root, std::string_view jobId) {
    return jobPath(root, jobId, "runner.lock");
}
std::string commandScriptPath(const std::string& root, std::string_view jobId) {
    return jobPath(root, jobId, "command.sh");
}
std::string runnerLogPath(const std::string& root, std::string_view jobId) {
    return jobPath(root, jobId, "runner.log");
}
std::string nodeDirectory(const std::string& root, std::string_view jobDirectoryName) {
    return root + "/nodes/" + std::string(jobDirectoryName);
}

FileError makeDirectories(const std::string& path) {
    const SystemCalls& calls = systemCalls();
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string prefix = path.substr(0, at);
        if (!prefix.empty() && calls.mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return {prefix, errnoText(errno)};
        }
        if (at == std::string::npos) return {};
    }
}

bool isLocalJobId(std::string_view jobId) {
    if (jobId.size() != kJobPrefix.size() + kStampLength + 1 + kRandomDigits) return false;
    if (jobId.substr(0, kJobPrefix.size()) != kJobPrefix) return false;
    jobId.remove_prefix(kJobPrefix.size());
    for (std::size_t i = 0; i < jobId.size(); ++i) {
        const char c = jobId[i];
        const bool fits = i < kStampLength ? isDigit(c) : i == kStampLength ? c == '-' : isLowerHex(c);
        if (!fits) return false;
    }
    return true;
}

std::uint32_t systemRandom() {
    std::uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
    // Without the kernel's source the time and the process still differ.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint32_t>(now.tv_nsec) ^ (static_cast<std::uint32_t>(getpid()) << 16);
}

FileError claimJobId(const std::string& root, std::string& jobId, const RandomSource& random) {
    const std::string jobs = root + "/jobs";
    if (FileError error = makeDirectories(jobs)) return error;
    std::string directory;
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        const std::string candidate = jobIdCandidate(std::time(nullptr), random());
        directory = jobStateDirectory(root, candidate);
        if (systemCalls().mkdir(directory.c_str(), 0700) == 0) {
            jobId = candidate;
            return {};
        }
        if (errno != EEXIST) return {directory, errnoText(errno)};
    }
    return {directory, "no free job ID after " + std::to_string(kClaimAttempts) + " attempts"};
}

std::optional<JobState> readJobState(const std::string& root, std::string_view jobId) {
    if (!isLocalJobId(jobId)) return std::nullopt;
    const auto text = readWholeFile(jobPath(root, jobId, "state"));
    if (text) return parseJobState(*text);
    // Claimed, its first state not written yet.
    if (errno == ENOENT && access(jobStateDirectory(root, jobId).c_str(), F_OK) == 0) return JobState{};
    return std::nullopt;
}

FileError writeJobState(const std::string& root, std::string_view jobId, const JobState& state) {
    return writeFileAtomically(jobPath(root, jobId, "state"), formatJobState(state),
                               hasEnded(state.phase) ? Durability::synced : Durability::replaceOnly);
}

FileError updateJobState(const std::string& root, std::string_view jobId, const JobState& next, JobState* current) {
    const StateWriterLock lock(root, jobId);
    const std::optional<JobState> held = readJobState(root, jobId);
    if (held && hasEnded(held->phase)) {
        if (current) *current = *held;
        return {};
    }
    if (current) *current = next;
    return writeJobState(root, jobId, next);
}

FileError writeRunnerIdentity(const std::string& root, std::string_view jobId, const ProcessIdentity& identity) {
    return writeFileAtomically(runnerIdentityPath(root, jobId), formatIdentity(identity), Durability::replaceOnly);
}

std::optional<ProcessIdentity> readRunnerIdentity(const std::string& root, std::string_view jobId) {
    if (!isLocalJobId(jobId)) return std::nullopt;
    const auto text = readWholeFile(runnerIdentityPath(root, jobId));
    if (!text) return std::nullopt;
    return parseIdentity(*text);
}

}  // namespace qxgrid
