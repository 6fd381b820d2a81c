/*
 * Reads a file to its end through POSIX descriptor calls, in pieces of up to 8192 bytes; a failed
 * open or read gives nullopt and the text of errno.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/cradle/whole_file.h"

namespace qxcradle {

std::optional<std::string> readWholeFile(const std::string& path, std::string& reason) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char chunk[8192];
    for (;;) {
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count == 0) break;
        if (count < 0) {
            // A signal broke the read off before any byte came, so it is tried again.
            if (errno == EINTR) continue;
            // Taken before the close, which may change errno.
            reason = std::strerror(errno);
            ::close(descriptor);
            return std::nullopt;
        }
        text.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return text;
}

}  // namespace qxcradle
