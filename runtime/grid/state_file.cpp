#include "runtime/grid/state_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/grid/key_value_text.h"
#include "runtime/grid/system_calls.h"

namespace qxgrid {
namespace {

constexpr std::string_view kPhaseNames[] = {"pending", "running", "finished", "failed"};

FileError failure(const std::string& path, int error) { return {path, errnoText(error)}; }

// Writes all of data, going on after short writes and interruptions.
bool writeAll(int fd, std::string_view data) {
    const SystemCalls& calls = systemCalls();
    while (!data.empty()) {
        const ssize_t written = calls.write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void appendTime(std::string& out, std::string_view key, double time) {
    if (time <= 0) return;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", time);
    out.append(key).append("=").append(buffer).append("\n");
}

// Values are single lines; a line end inside one would start a new key.
std::string oneLine(std::string_view value) {
    std::string line(value);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

double parseTime(std::string_view value) { return numberOf<double>(value).value_or(0); }

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A file name beside path that no other writer uses: this process's pid and
// a count of its own, created with O_EXCL (a name left by a crashed process
// of the same pid is passed over).
int createTemporary(const std::string& path, mode_t mode, std::string& temporary) {
    static std::atomic<unsigned> count{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".new." + std::to_string(getpid()) + "." + std::to_string(count++);
        const int fd = systemCalls().open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int syncDirectoryOf(const std::string& path) {
    const SystemCalls& calls = systemCalls();
    const int fd = calls.open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return errno;
    // Some file systems cannot sync a directory; there is nothing to wait for on them.
    const int error = calls.fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    calls.close(fd);
    return error;
}

}  // namespace

std::string errnoText(int error) {
    char buffer[256];
    // The GNU form returns the text, which may or may not be the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

FileError writeFileAtomically(const std::string& path, std::string_view content, Durability durability,
                              mode_t mode) {
    const SystemCalls& calls = systemCalls();
    std::string temporary;
    const int fd = createTemporary(path, mode, temporary);
    if (fd < 0) return failure(temporary, errno);
    int error = 0;
    const bool synced = durability == Durability::synced;
    if (!writeAll(fd, content) || (synced && calls.fsync(fd) != 0)) error = errno;
    if (calls.close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && calls.rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        calls.unlink(temporary.c_str());
        return failure(path, error);
    }
    // The rename is durable only once the directory is.
    if (!synced) return {};
    if (const int directoryError = syncDirectoryOf(path)) return failure(directoryOf(path), directoryError);
    return {};
}

std::optional<std::string> readWholeFile(const std::string& path) {
    const SystemCalls& calls = systemCalls();
    const int fd = calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = calls.read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            calls.close(fd);
            errno = error;
            return std::nullopt;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    calls.close(fd);
    return content;
}

std::string formatJobState(const JobState& state) {
    std::string out;
    out.append("state=").append(kPhaseNames[static_cast<int>(state.phase)]).append("\n");
    if (!state.name.empty()) out.append("name=").append(oneLine(state.name)).append("\n");
    if (!state.host.empty()) out.append("host=").append(oneLine(state.host)).append("\n");
    appendTime(out, "submitted", state.submitted);
    appendTime(out, "started", state.started);
    appendTime(out, "ended", state.ended);
    if (state.returnCode) out.append("rc=").append(std::to_string(*state.returnCode)).append("\n");
    return out;
}

std::optional<JobState> parseJobState(std::string_view text) {
    JobState state;
    bool phaseSeen = false;
    forEachKeyValue(text, [&](std::string_view key, std::string_view value) {
        if (key == "state") {
            phaseSeen = false;
            for (std::size_t i = 0; i < std::size(kPhaseNames); ++i) {
                if (value == kPhaseNames[i]) {
                    state.phase = static_cast<JobPhase>(i);
                    phaseSeen = true;
                }
            }
        } else if (key == "name") {
            state.name = value;
        } else if (key == "host") {
            state.host = value;
        } else if (key == "submitted") {
            state.submitted = parseTime(value);
        } else if (key == "started") {
            state.started = parseTime(value);
        } else if (key == "ended") {
            state.ended = parseTime(value);
        } else if (key == "rc") {
            if (const auto rc = numberOf<int>(value)) state.returnCode = *rc;
        }
    });
    if (!phaseSeen) return std::nullopt;
    return state;
}

double unixTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace qxgrid
