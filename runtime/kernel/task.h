// The kernel's one task: the program runs on a single thread, so the main
// task is also the current one.
#pragma once

#include "qx/kernel.h"

namespace qxrt {

class Task {
public:
    Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    QxTask* api() { return &api_; }

private:
    QxTask api_;

    // No event source exists yet, so a wait is a pause of up to timeoutMs
    // (none for a negative time-out); it always ends as a time-out, status 0.
    static StatusCode waitForEventsThunk(QxTask* task, void* events, std::int64_t count,
                                         std::int64_t flags, std::uint8_t anyEvent,
                                         std::int32_t timeoutMs);
};

}  // namespace qxrt
