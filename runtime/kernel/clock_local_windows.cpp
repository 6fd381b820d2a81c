#include "runtime/kernel/kernel_time.h"

namespace qxrt {

// The C runtime's thread-safe form takes its arguments the other way round.
bool toLocalTime(std::time_t seconds, std::tm& local) { return localtime_s(&local, &seconds) == 0; }

}  // namespace qxrt
