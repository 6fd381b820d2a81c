/*
 * Takes the lock with flock on a descriptor that stays open until the destructor closes it, which
 * also ends the lock. Reading and replacing work only while it is held.
 */
#include "runtime/grid/file_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/grid/system_calls.h"

namespace qxgrid {

FileLock::FileLock(const std::string& path, Wait wait) {
    const int fd = systemCalls().open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    handle_ = fd;
    // LOCK_NB makes a taken lock fail at once, leaving held_ false.
    const int how = wait == Wait::untilFree ? LOCK_EX : LOCK_EX | LOCK_NB;
    int result = 0;
    // A signal may interrupt the wait; only that is retried.
    while ((result = flock(fd, how)) != 0 && errno == EINTR) {
    }
    held_ = result == 0;
}

FileLock::~FileLock() {
    if (handle_ >= 0) systemCalls().close(static_cast<int>(handle_));
}

std::optional<std::string> FileLock::content() const {
    if (!held_) return std::nullopt;
    // Longer content is cut at 256 bytes.
    char text[256];
    const ssize_t got = pread(static_cast<int>(handle_), text, sizeof text, 0);
    if (got < 0) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(got));
}

bool FileLock::replaceContent(std::string_view text) const {
    if (!held_ || ftruncate(static_cast<int>(handle_), 0) != 0) return false;
    return pwrite(static_cast<int>(handle_), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

}  // namespace qxgrid
