// The current local time as a kernel date-time value, from the kernel clock.
#pragma once

namespace zeljixo {

// Seconds since 1960-01-01 00:00:00 local time; 0 when there is no clock.
double currentKernelTime();

}  // namespace zeljixo
