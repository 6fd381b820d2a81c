/*
 * Forwards each request to a function pointer held by a logger, context, task or kernel and
 * returns its result unchanged. The variadic routines open a va_list after their last named
 * parameter, pass it to a single operation and close it before returning. The clock routines test
 * for a missing kernel themselves, while formatWide, getKernelMessageText, queryUserIdentity and a
 * wait without a task use the global kernel at once, so storeGlobalKernel must have supplied one
 * first.
 */
#include "kernelapi/kernel_calls.h"

#include <cstdarg>

#include "kernelapi/kernel_pointer.h"

namespace zeljixo {
namespace {

// The kernel reads codes as signed 64-bit values.
std::int64_t widen(std::uint32_t code) { return static_cast<std::int32_t>(code); }

// The task that a wait with no task of its own waits on.
QxTask* defaultTask(QxKernel* kernel) {
    QxTask* current = kernel->getCurrentTask(kernel);
    // Both sources can be null, so waitWithTimeout tests the result again before using it.
    return current != nullptr ? current : kernel->mainTask;
}

// One reading of the kernel clock; false when there is no kernel or clock.
bool readClock(QxDateTimeRecord& record) {
    QxKernel* kernel = globalKernel();
    // Each test guards the dereference after it, and a failure leaves record as the caller set it.
    if (kernel == nullptr || kernel->systemServices == nullptr) return false;
    QxClock* clock = kernel->systemServices->clock;
    if (clock == nullptr) return false;
    clock->getDateTime(&record, clock);
    return true;
}

}  // namespace

QxLogMessage* formatMessageByCode(QxLogger* logger, MessageCode code, ...) {
    va_list args;
    va_start(args, code);
    // The result goes into a local so that va_end, which C requires after each va_start, runs
    // before the return.
    QxLogMessage* message = logger->ops->formatByCode(logger, widen(code), args);
    va_end(args);
    return message;
}

QxLogMessage* formatMessageText(QxLogger* logger, const char16_t* format, std::int64_t formatLength,
                                ...) {
    va_list args;
    va_start(args, formatLength);
    QxLogMessage* message = logger->ops->formatText(logger, 0, format, formatLength, args);
    va_end(args);
    return message;
}

StatusCode getContextMessageText(QxContext* context, MessageCode code, char16_t* buffer,
                                 std::int64_t capacity, std::int64_t* outLength, ...) {
    va_list args;
    va_start(args, outLength);
    const StatusCode status =
        context->getMessageText(context, widen(code), buffer, capacity, outLength, args);
    va_end(args);
    return status;
}

StatusCode reportStatus(QxContext* context, std::int32_t severity, StatusCode status, ...) {
    va_list args;
    va_start(args, status);
    // severity is already signed and keeps its sign by plain conversion; status needs widen for
    // that.
    const StatusCode result = context->recordStatus(context, severity, widen(status), args);
    va_end(args);
    return result;
}

StatusCode formatWide(void* messageObject, const char16_t* format, std::int64_t formatLength,
                      char16_t* buffer, std::int64_t capacity, std::int64_t* outLength, ...) {
    QxKernel* kernel = globalKernel();
    // The block lives in this stack frame, so its address is good only during the call.
    const QxObjectBlock object{messageObject, 0};
    va_list args;
    va_start(args, outLength);
    const StatusCode status = kernel->formatString(kernel, &object, format, formatLength, buffer,
                                                   capacity, outLength, 0, args);
    va_end(args);
    return status;
}

StatusCode getKernelMessageText(void* messageObject, MessageCode code, char16_t* buffer,
                                std::int64_t capacity, std::int64_t* outLength, ...) {
    QxKernel* kernel = globalKernel();
    QxObjectBlock object{messageObject, 0};
    // A kernel without a cell leaves null in the block, and formatMessage is still called.
    if (messageObject == nullptr && kernel->defaultMessageObject != nullptr) {
        // This return comes before va_start, so no va_end is owed.
        if (*kernel->defaultMessageObject == nullptr) return qx::kMissingObject;
        object.messageObject = *kernel->defaultMessageObject;
    }
    va_list args;
    va_start(args, outLength);
    const StatusCode status =
        kernel->formatMessage(kernel, &object, widen(code), buffer, capacity, outLength, args);
    va_end(args);
    return status;
}

StatusCode waitWithTimeout(QxTask* task, void* events, std::int64_t count, std::int64_t flags,
                           std::uint8_t anyEvent, std::int32_t timeoutMs) {
    if (task == nullptr) task = defaultTask(globalKernel());
    if (task == nullptr) return qx::kMissingObject;
    return task->waitForEvents(task, events, count, flags, anyEvent, timeoutMs);
}

StatusCode queryUserIdentity(QxSystemInfo* info) {
    return globalKernel()->querySystemInfo(kSystemInfoIdentity, info, kSystemInfoSelector);
}

StatusCode getCurrentDate(std::uint32_t* month, std::uint32_t* day, std::uint32_t* year) {
    QxDateTimeRecord now{};
    if (!readClock(now)) return qx::kMissingObject;
    *month = now.month;
    *day = now.day;
    *year = now.year;
    return 0;
}

StatusCode getCurrentTime(std::uint32_t* hour, std::uint32_t* minute, double* seconds) {
    QxDateTimeRecord now{};
    // One record supplies all three outputs, so they belong to the same instant. Dividing by
    // 1000.0 keeps the fraction: second 7 and millisecond 250 give 7.25.
    if (!readClock(now)) return qx::kMissingObject;
    *hour = now.hour;
    *minute = now.minute;
    *seconds = now.second + now.millisecond / 1000.0;
    return 0;
}

}  // namespace zeljixo
