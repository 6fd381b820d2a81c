#include "runtime/kernel/task.h"

#include <cerrno>
#include <ctime>

namespace qxrt {

Task::Task() : api_{sizeof(QxTask), &Task::waitForEventsThunk} {}

StatusCode Task::waitForEventsThunk(QxTask* task, void*, std::int64_t, std::int64_t, std::uint8_t,
                                    std::int32_t timeoutMs) {
    if (!task) return qx::kMissingObject;
    if (timeoutMs <= 0) return 0;
    timespec left{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
    // A signal cuts the sleep short; sleep on for what is left of it.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return 0;
}

}  // namespace qxrt
