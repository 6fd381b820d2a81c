#include "runtime/grid/state_directory.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "runtime/grid/system_calls.h"

namespace qxgrid {
namespace {

constexpr std::string_view kJobPrefix = "local-";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The number of a job ID "local-<n>", or 0 for any other name.
long jobNumber(std::string_view name) {
    if (name.substr(0, kJobPrefix.size()) != kJobPrefix) return 0;
    name.remove_prefix(kJobPrefix.size());
    long number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    return error == std::errc() && end == name.data() + name.size() ? number : 0;
}

long highestJobNumber(const std::string& jobsDirectory) {
    long highest = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(jobsDirectory, ignored)) {
        highest = std::max(highest, jobNumber(entry.path().filename().string()));
    }
    return highest;
}

// A job ID is a name inside the jobs directory, never a path.
bool isJobIdSafe(std::string_view jobId) {
    return !jobId.empty() && jobId.find('/') == std::string_view::npos && jobId != "." && jobId != "..";
}

}  // namespace

std::string defaultStateRoot() {
    if (std::string root = environment("ZELJIXO_GRID_STATE"); !root.empty()) return root;
    if (std::string xdg = environment("XDG_STATE_HOME"); !xdg.empty()) return xdg + "/zeljixo-grid";
    return environment("HOME") + "/.local/state/zeljixo-grid";
}

std::string jobStateDirectory(const std::string& root, std::string_view jobId) {
    return root + "/jobs/" + std::string(jobId);
}

std::string nodeDirectory(const std::string& root, std::string_view jobDirectoryName) {
    return root + "/nodes/" + std::string(jobDirectoryName);
}

FileError makeDirectories(const std::string& path) {
    const SystemCalls& calls = systemCalls();
    for (std::size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
        const std::string prefix = path.substr(0, at);
        if (!prefix.empty() && calls.mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            return {prefix, errnoText(errno)};
        }
        if (at == std::string::npos) return {};
    }
}

FileError claimJobId(const std::string& root, std::string& jobId) {
    const std::string jobs = root + "/jobs";
    if (FileError error = makeDirectories(jobs)) return error;
    for (long number = highestJobNumber(jobs) + 1;; ++number) {
        const std::string candidate = std::string(kJobPrefix) + std::to_string(number);
        const std::string directory = jobStateDirectory(root, candidate);
        if (systemCalls().mkdir(directory.c_str(), 0755) == 0) {
            jobId = candidate;
            return {};
        }
        if (errno != EEXIST) return {directory, errnoText(errno)};
    }
}

std::optional<JobState> readJobState(const std::string& root, std::string_view jobId) {
    if (!isJobIdSafe(jobId)) return std::nullopt;
    const std::string directory = jobStateDirectory(root, jobId);
    std::error_code ignored;
    if (!std::filesystem::is_directory(directory, ignored)) return std::nullopt;
    const auto text = readWholeFile(directory + "/state");
    if (!text) return JobState{};
    return parseJobState(*text);
}

FileError writeJobState(const std::string& root, std::string_view jobId, const JobState& state) {
    return writeFileAtomically(jobStateDirectory(root, jobId) + "/state", formatJobState(state));
}

FileError writeRunnerGroup(const std::string& root, std::string_view jobId, pid_t group) {
    return writeFileAtomically(jobStateDirectory(root, jobId) + "/pid", std::to_string(group) + "\n");
}

std::optional<pid_t> readRunnerGroup(const std::string& root, std::string_view jobId) {
    if (!isJobIdSafe(jobId)) return std::nullopt;
    const auto text = readWholeFile(jobStateDirectory(root, jobId) + "/pid");
    if (!text) return std::nullopt;
    pid_t group = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), group);
    if (error != std::errc() || group <= 1) return std::nullopt;
    return group;
}

}  // namespace qxgrid
