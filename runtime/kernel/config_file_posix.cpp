/*
 * Reads a whole configuration file into a string within a size limit. The file is opened first and
 * then checked through its descriptor, so the checks and the reading concern the same file even if
 * the path is replaced meanwhile. Each failure fills in the reason and returns nullopt, and
 * Descriptor closes the file on every way out.
 */
#include "runtime/kernel/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qxrt {
namespace {

// Closes the descriptor with the object.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

std::string tooLarge(std::size_t limit) { return "it is larger than " + std::to_string(limit) + " bytes"; }

}  // namespace

std::optional<std::string> readConfigurationFile(const std::string& path, std::string& reason, std::size_t limit) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = "it is not a regular file";
        return std::nullopt;
    }
    // Turns away a file already too large before the buffer is allocated.
    if (static_cast<std::uintmax_t>(status.st_size) > limit) {
        reason = tooLarge(limit);
        return std::nullopt;
    }
    // The file may grow while it is read: one byte beyond the limit tells.
    std::string text(limit + 1, '\0');
    std::size_t got = 0;
    // With a limit of 4, a 4-byte file ends with got at 4 and passes, while a longer one fills all
    // 5 bytes and is refused.
    while (got < text.size()) {
        const ssize_t count = ::read(file.get(), text.data() + got, text.size() - got);
        if (count == 0) break;
        if (count < 0) {
            // A signal came before any byte was read; got is unchanged, so the same read is
            // repeated.
            if (errno == EINTR) continue;
            reason = std::strerror(errno);
            return std::nullopt;
        }
        got += static_cast<std::size_t>(count);
    }
    if (got > limit) {
        reason = tooLarge(limit);
        return std::nullopt;
    }
    text.resize(got);
    return text;
}

}  // namespace qxrt
