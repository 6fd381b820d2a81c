// The thin layer through which the front end and the grid job service call
// the runtime kernel. Each routine supplies the fixed arguments of one kernel
// operation; the variadic ones hand their argument list on unchanged. Those
// that need the kernel take it from the module's global kernel pointer
// (kernel_pointer.h). None keeps state, and none logs anything.
//
// Message codes and statuses go to the kernel widened to 64 bits with their
// sign: a code with bit 31 set (every code of the system) arrives as a
// negative number whose low 32 bits are the code.
#pragma once

#include <cstdint>

#include "qx/kernel.h"
#include "qx/logging.h"
#include "qx/types.h"

namespace zeljixo {

// The logger's formatByCode over the arguments; null when it makes none.
QxLogMessage* formatMessageByCode(QxLogger* logger, MessageCode code, ...);
// The logger's formatText over a literal format of formatLength units.
QxLogMessage* formatMessageText(QxLogger* logger, const char16_t* format, std::int64_t formatLength,
                                ...);

// The context's text of a code in buffer (capacity units); non-zero when the
// code has no text.
StatusCode getContextMessageText(QxContext* context, MessageCode code, char16_t* buffer,
                                 std::int64_t capacity, std::int64_t* outLength, ...);

// Records a status with its arguments in the context for the logging system
// to flush; returns what recordStatus returns.
StatusCode reportStatus(QxContext* context, std::int32_t severity, StatusCode status, ...);

// The kernel's formatString into buffer. messageObject: null in this system.
StatusCode formatWide(void* messageObject, const char16_t* format, std::int64_t formatLength,
                      char16_t* buffer, std::int64_t capacity, std::int64_t* outLength, ...);

// The kernel's formatMessage of a code into buffer. With no message object
// (always, in this system) the kernel's default message cell supplies one;
// a cell that holds null gives kMissingObject without calling the kernel.
StatusCode getKernelMessageText(void* messageObject, MessageCode code, char16_t* buffer,
                                std::int64_t capacity, std::int64_t* outLength, ...);

// The task's waitForEvents. A null task means the current task, else the
// kernel's main task; with neither, kMissingObject at once.
StatusCode waitWithTimeout(QxTask* task, void* events, std::int64_t count, std::int64_t flags,
                           std::uint8_t anyEvent, std::int32_t timeoutMs);

// Fills the host and user fields of info (querySystemInfo).
StatusCode queryUserIdentity(QxSystemInfo* info);

// One reading of the kernel clock (local time). kMissingObject with no kernel
// set (or a kernel without a clock), and nothing written.
StatusCode getCurrentDate(std::uint32_t* month, std::uint32_t* day, std::uint32_t* year);
// seconds: the second plus the millisecond / 1000.
StatusCode getCurrentTime(std::uint32_t* hour, std::uint32_t* minute, double* seconds);

}  // namespace zeljixo
