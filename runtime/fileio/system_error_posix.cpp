// The file module's failures on POSIX: errno and strerror.
#include <cerrno>
#include <cstring>

#include "runtime/fileio/file_status.h"
#include "runtime/fileio/system_error_text.h"
#include "runtime/kernel/utf.h"

namespace qxfile {

int lastSystemError() { return errno; }

std::u16string systemErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r, which may return a static text instead of the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return qxrt::utf8ToUtf16(text);
}

StatusCode statusOfSystemError(int error) {
    switch (error) {
    case ENOENT:
        return qx::kFileNotFound;
    case EEXIST:
        return qx::kFileExists;
    case ENOSPC:
    case EDQUOT:
        return qx::kFileNoRoom;
    case EACCES:
    case EPERM:
    case EROFS:
        return qx::kFileNotPermitted;
    default:
        return qx::kFileIoError;
    }
}

}  // namespace qxfile
