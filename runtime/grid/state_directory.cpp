/*
 * Names the paths below the state root and keeps each job's state and runner identity there. A job
 * begins when claimJobId makes its directory; writeJobState then stores the first state, and
 * updateJobState replaces it until an end is recorded. Processes share nothing but these files:
 * creating the directory decides who owns an ID, a lock file orders the updates, and whole-file
 * replacement lets readers go without the lock. The two read functions check the ID's form before
 * they build a path from it.
 */
#include "runtime/grid/state_directory.h"

#include <cstdio>
#include <ctime>

#include "runtime/grid/file_lock.h"
#include "runtime/grid/local_files.h"
#include "runtime/kernel/kernel_time.h"

namespace qxgrid {
namespace {

constexpr std::string_view kJobPrefix = "local-";
constexpr std::size_t kStampLength = 14;  // YYYYMMDDhhmmss
constexpr std::size_t kRandomDigits = 8;
constexpr int kClaimAttempts = 16;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

std::string utcStamp(std::time_t now) {
    const std::int64_t seconds = static_cast<std::int64_t>(now);
    // Division rounds toward zero, so a time before 1970 with a remainder needs one day less. For
    // -1 second the quotient is 0, the day becomes -1 and inDay 86399, which keeps the time of day
    // from going negative.
    const std::int64_t days = seconds / qxrt::kSecondsPerDay - (seconds % qxrt::kSecondsPerDay < 0 ? 1 : 0);
    const std::int64_t inDay = seconds - days * qxrt::kSecondsPerDay;
    const qxrt::CivilDate date = qxrt::civilFromDays(days);
    // Room for any value of each field, so that no stamp is ever cut short.
    char stamp[80] = {};
    std::snprintf(stamp, sizeof stamp, "%04lld%02u%02u%02u%02u%02u", static_cast<long long>(date.year), date.month,
                  date.day, static_cast<unsigned>(inDay / 3600), static_cast<unsigned>(inDay / 60 % 60),
                  static_cast<unsigned>(inDay % 60));
    return stamp;
}

std::string jobIdCandidate(std::time_t now, std::uint32_t random) {
    char digits[kRandomDigits + 1];
    // Zero padding gives exactly eight lower-case digits for any 32-bit value, as isLocalJobId
    // demands: 255 becomes "000000ff".
    std::snprintf(digits, sizeof digits, "%08x", random);
    return std::string(kJobPrefix) + utcStamp(now) + "-" + digits;
}

std::string jobPath(const std::string& root, std::string_view jobId, std::string_view name) {
    return jobStateDirectory(root, jobId) + "/" + std::string(name);
}

}  // namespace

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
    return jobPath(root, jobId, kCommandScriptName);
}
std::string runnerLogPath(const std::string& root, std::string_view jobId) {
    return jobPath(root, jobId, "runner.log");
}
std::string nodeDirectory(const std::string& root, std::string_view jobDirectoryName) {
    return root + "/nodes/" + std::string(jobDirectoryName);
}

bool isLocalJobId(std::string_view jobId) {
    // The parts add up to 6 + 14 + 1 + 8 = 29 characters. With the length settled first, the loop
    // can tell by position alone what belongs where: digits at 0 to 13 after the prefix, the dash
    // at 14, hexadecimal digits from 15. No slash or dot can pass, so an accepted ID stays a
    // single name below jobs. The date itself is not checked: month 99 passes.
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

FileError claimJobId(const std::string& root, std::string& jobId, const RandomSource& random) {
    const std::string jobs = root + "/jobs";
    if (FileError error = makeDirectories(jobs)) return error;
    std::string directory;
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        // Time and number are drawn anew in each round, so a clash is not simply repeated.
        const std::string candidate = jobIdCandidate(std::time(nullptr), random());
        directory = jobStateDirectory(root, candidate);
        std::string error;
        const Creation creation = createPrivateDirectory(directory, &error);
        if (creation == Creation::made) {
            jobId = candidate;
            return {};
        }
        // Only a name that is already taken leads to another attempt; a real failure, such as a
        // missing permission, would meet the next candidate too. jobId is set on success alone.
        if (creation == Creation::failed) return {directory, error};
    }
    return {directory, "no free job ID after " + std::to_string(kClaimAttempts) + " attempts"};
}

std::optional<JobState> readJobState(const std::string& root, std::string_view jobId) {
    if (!isLocalJobId(jobId)) return std::nullopt;
    const std::string path = jobPath(root, jobId, "state");
    const auto text = readWholeFile(path);
    if (text) return parseJobState(*text);
    // Claimed, its first state not written yet.
    if (!pathExists(path) && pathExists(jobStateDirectory(root, jobId))) return JobState{};
    return std::nullopt;
}

FileError writeJobState(const std::string& root, std::string_view jobId, const JobState& state) {
    return writeFileAtomically(jobPath(root, jobId, "state"), formatJobState(state),
                               hasEnded(state.phase) ? Durability::synced : Durability::replaceOnly);
}

FileError updateJobState(const std::string& root, std::string_view jobId, const JobState& next, JobState* current) {
    // The writers of one job's state take turns.
    const FileLock lock(jobPath(root, jobId, "state.lock"), FileLock::Wait::untilFree);
    // The state is read under the lock, so no other update can record an end between this check
    // and the write below. If a job finished at 1000 and a failure at 2000 arrives, the first is
    // kept, *current receives it, and the call still succeeds.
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
    // Refuses a malformed ID before it becomes part of a path. A runner file that is missing or
    // unreadable also gives nothing.
    if (!isLocalJobId(jobId)) return std::nullopt;
    const auto text = readWholeFile(runnerIdentityPath(root, jobId));
    if (!text) return std::nullopt;
    return parseIdentity(*text);
}

}  // namespace qxgrid
