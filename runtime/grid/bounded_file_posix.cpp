/*
 * Reads a regular file whole, up to a byte limit, or gives the reason it could not. The file is
 * opened first and then examined through its descriptor, so the checks and the reads concern the
 * same file even if the path changes meanwhile. Failures after the open only set the error text
 * and fall through to the single close.
 */
#include "runtime/grid/bounded_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/grid/state_file.h"
#include "runtime/grid/system_calls.h"

namespace qxgrid {
namespace {

BoundedRead failed(std::string why) { return {std::nullopt, std::move(why)}; }

std::string tooLarge(std::size_t limit) { return "it is larger than " + std::to_string(limit) + " bytes"; }

}  // namespace

BoundedRead readRegularFile(const std::string& path, std::size_t limit) {
    const SystemCalls& calls = systemCalls();
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    const int fd = calls.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return failed(errnoText(errno));
    struct stat info {};
    std::string content;
    std::string error;
    if (fstat(fd, &info) != 0) {
        error = errnoText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = "it is not a regular file";
    } else if (static_cast<std::size_t>(info.st_size) > limit) {
        // A file of exactly `limit` bytes is still accepted.
        error = tooLarge(limit);
    } else {
        char buffer[16 * 1024];
        for (;;) {
            const ssize_t got = calls.read(fd, buffer, sizeof buffer);
            // A signal broke off the read before any data came, so repeating it loses nothing.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                error = errnoText(errno);
                break;
            }
            // End of file ends the loop, not the size that fstat gave.
            if (got == 0) break;
            // A file that grows while it is read is held to the limit too.
            if (content.size() + static_cast<std::size_t>(got) > limit) {
                error = tooLarge(limit);
                break;
            }
            content.append(buffer, static_cast<std::size_t>(got));
        }
    }
    calls.close(fd);
    // An empty file is a success with empty content; only a non-empty error marks a failure.
    if (!error.empty()) return failed(error);
    return {std::move(content), {}};
}

}  // namespace qxgrid
