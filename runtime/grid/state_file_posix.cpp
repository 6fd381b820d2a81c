// The state files of the local grid on POSIX: written whole through the
// system-call table, synced, renamed into place.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "runtime/grid/state_file.h"
#include "runtime/grid/system_calls.h"

namespace qxgrid {
namespace {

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

}  // namespace qxgrid
