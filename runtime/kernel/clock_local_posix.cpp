/*
 * Converts Unix seconds to local time through the reentrant localtime_r.
 */
#include "runtime/kernel/kernel_time.h"

namespace qxrt {

bool toLocalTime(std::time_t seconds, std::tm& local) { return localtime_r(&seconds, &local) != nullptr; }

}  // namespace qxrt
