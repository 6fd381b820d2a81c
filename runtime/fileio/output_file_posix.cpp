// Record files on POSIX: a descriptor, written through the system-call table.
#include <cerrno>
#include <utility>

#include "runtime/fileio/file_descriptor.h"
#include "runtime/fileio/output_file.h"

namespace qxfile {

const std::string_view kRecordEnd = "\n";

OutputFile OutputFile::create(const std::string& native) {
    // A marker name that is a link (in a shared work directory) must not
    // make the module write, or empty, a file somewhere else.
    const int fd = systemCalls().open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    return OutputFile(fd < 0 ? kClosed : fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

bool OutputFile::write(std::string_view bytes) { return writeAll(static_cast<int>(handle_), bytes); }

bool OutputFile::close() {
    if (handle_ == kClosed) return true;
    const int fd = static_cast<int>(std::exchange(handle_, kClosed));
    return systemCalls().close(fd) == 0 || errno == EINTR;
}

}  // namespace qxfile
