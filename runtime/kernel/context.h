// The task context: where modules leave the reasons of their failures for
// the logging system to write out (flushMessages), and the context's message
// texts.
#pragma once

#include <vector>

#include "qx/kernel.h"
#include "runtime/kernel/kernel_parts.h"

namespace qxrt {

class TaskContext {
public:
    explicit TaskContext(QxKernel* kernel);
    TaskContext(const TaskContext&) = delete;
    TaskContext& operator=(const TaskContext&) = delete;

    QxContext* api() { return &api_; }
    // The context behind a table the kernel handed out; null for a context of
    // someone else's.
    static TaskContext* from(QxContext* context);

    void record(std::int64_t severity, std::int64_t status, std::u16string text);
    std::vector<RecordedStatus> take();
    std::size_t recordedCount() const { return recorded_.size(); }

private:
    QxContext api_;  // first: the public table converts back to the context
    QxKernel* kernel_;
    std::vector<RecordedStatus> recorded_;

    static StatusCode getMessageTextThunk(QxContext* context, std::int64_t code, char16_t* buffer,
                                          std::int64_t capacity, std::int64_t* outLength,
                                          va_list args);
    static StatusCode recordStatusThunk(QxContext* context, std::int64_t severity,
                                        std::int64_t status, va_list args);
};

// Severity of the failures the kernel records itself.
inline constexpr std::int64_t kSeverityError = 4;

// Records a status with the arguments its text takes into any context, through
// the context's own table; a null context records nothing.
void recordStatusIn(QxContext* context, StatusCode status, ...);

}  // namespace qxrt
