#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/kernel/logging/log_file_open.h"

namespace qxrt {

int openLogFileDescriptor(const std::string& path, int& error) {
    // O_NONBLOCK: opening a FIFO must not wait for a reader; one without a
    // reader fails at once (ENXIO).
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    // Lines are written whole: a FIFO that is slow to read holds the writer
    // back rather than losing them.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

}  // namespace qxrt
