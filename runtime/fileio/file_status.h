// How the file module turns a failed system call into one of its statuses and
// records the reason in the caller's task context.
#pragma once

#include <string_view>

#include "qx/fileio.h"

namespace qxfile {

// The code of this thread's last failed system call: errno on POSIX,
// GetLastError() on Windows. The statuses below read codes of that kind.
int lastSystemError();

// The status for a system's error code: not found, exists, no room, not
// permitted, or an I/O error for anything else.
StatusCode statusOfSystemError(int error);

// Records the status for the system's error code on path (with the system's
// reason where the status's text takes one) and returns the status.
StatusCode recordSystemFailure(QxContext* context, int error, std::u16string_view path);

// Records a status whose text takes the given paths.
StatusCode recordFailure(QxContext* context, StatusCode status, std::u16string_view path);
StatusCode recordFailure(QxContext* context, StatusCode status, std::u16string_view first,
                         std::u16string_view second);

// The context a call records in: the one the call context holds, if any.
inline QxContext* contextOf(const QxFileCallContext* call) { return call ? call->context : nullptr; }

}  // namespace qxfile
