#include "runtime/fileio/file_status.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "runtime/kernel/utf.h"

namespace qxfile {
namespace {

constexpr std::int64_t kSeverityError = 4;

void record(QxContext* context, StatusCode status, ...) {
    if (!context || !context->recordStatus) return;
    va_list args;
    va_start(args, status);
    // Widened with its sign, as every kernel status travels.
    context->recordStatus(context, kSeverityError, static_cast<std::int32_t>(status), args);
    va_end(args);
}

std::u16string reasonOf(int error) {
    char buffer[256];
    // The GNU strerror_r, which may return a static text instead of the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return qxrt::utf8ToUtf16(text);
}

}  // namespace

StatusCode statusOfErrno(int error) {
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

StatusCode recordSystemFailure(QxContext* context, int error, std::u16string_view path) {
    const StatusCode status = statusOfErrno(error);
    const std::u16string name(path);
    if (status == qx::kFileIoError) {
        record(context, status, name.c_str(), reasonOf(error).c_str());
    } else {
        record(context, status, name.c_str());
    }
    return status;
}

StatusCode recordFailure(QxContext* context, StatusCode status, std::u16string_view path) {
    const std::u16string name(path);
    record(context, status, name.c_str());
    return status;
}

StatusCode recordFailure(QxContext* context, StatusCode status, std::u16string_view first,
                         std::u16string_view second) {
    const std::u16string one(first);
    const std::u16string two(second);
    record(context, status, one.c_str(), two.c_str());
    return status;
}

}  // namespace qxfile
