#include "runtime/kernel/context.h"

#include <cstdarg>
#include <new>
#include <utility>

#include "runtime/kernel/api_object.h"
#include "runtime/kernel/format.h"
#include "runtime/kernel/wide_text.h"

namespace qxrt {

TaskContext::TaskContext(QxKernel* kernel)
    : api_{sizeof(QxContext), &TaskContext::getMessageTextThunk, &TaskContext::recordStatusThunk},
      kernel_(kernel) {}

TaskContext* TaskContext::from(QxContext* context) {
    if (!context || context->recordStatus != &TaskContext::recordStatusThunk) return nullptr;
    return implFrom<TaskContext>(context);
}

void TaskContext::record(std::int64_t severity, std::int64_t status, std::u16string text) {
    recorded_.push_back({severity, status, std::move(text)});
}

std::vector<RecordedStatus> TaskContext::take() { return std::exchange(recorded_, {}); }

StatusCode TaskContext::getMessageTextThunk(QxContext* context, std::int64_t code, char16_t* buffer,
                                            std::int64_t capacity, std::int64_t* outLength,
                                            va_list args) {
    TaskContext* self = from(context);
    if (!self) return qx::kMissingObject;
    try {
        std::u16string text;
        const StatusCode formatted = formatCodeText(self->kernel_, code, args, text);
        // A text longer than the buffer is handed back cut: the caller asked
        // for a line of at most that size, and only a missing text fails.
        const StatusCode copied = copyToBuffer(text, buffer, capacity, outLength);
        if (formatted != 0) return formatted;
        return copied == kTextTruncated && capacity > 0 && buffer ? 0 : copied;
    } catch (const std::bad_alloc&) {
        return qx::kOutOfMemory;
    }
}

StatusCode TaskContext::recordStatusThunk(QxContext* context, std::int64_t severity,
                                          std::int64_t status, va_list args) {
    TaskContext* self = from(context);
    if (!self) return qx::kMissingObject;
    try {
        std::u16string text;
        // A status without a text of its own is still kept, with the line
        // that names its code.
        formatCodeText(self->kernel_, status, args, text);
        self->record(severity, status, std::move(text));
        return 0;
    } catch (const std::bad_alloc&) {
        return qx::kOutOfMemory;
    }
}

std::vector<RecordedStatus> takeRecordedStatuses(QxContext* context) {
    TaskContext* self = TaskContext::from(context);
    return self ? self->take() : std::vector<RecordedStatus>{};
}

void recordStatusIn(QxContext* context, StatusCode status, ...) {
    if (!context || !context->recordStatus) return;
    va_list args;
    va_start(args, status);
    // Widened with its sign, as every caller of recordStatus passes a code.
    context->recordStatus(context, kSeverityError, static_cast<std::int32_t>(status), args);
    va_end(args);
}

}  // namespace qxrt
