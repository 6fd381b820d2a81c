/*
 * Turns a failure into a call to the context's recordStatus, with the paths passed as variadic
 * arguments, and hands the status back so that a caller can record and return in one statement.
 * Only kFileIoError takes the system's reason as a second argument.
 */
#include "runtime/fileio/file_status.h"

#include <cstdarg>
#include <string>

#include "runtime/fileio/system_error_text.h"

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

}  // namespace

StatusCode recordSystemFailure(QxContext* context, int error, std::u16string_view path) {
    const StatusCode status = statusOfSystemError(error);
    // A string_view need not end in a zero unit and the variadic call passes bare pointers, so
    // this copy supplies the terminator and lives until the call is over.
    const std::u16string name(path);
    if (status == qx::kFileIoError) {
        record(context, status, name.c_str(), systemErrorText(error).c_str());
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
