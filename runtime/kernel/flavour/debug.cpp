// The debug kernel, qxmkd: pool poisoning, invariant checks and the trace.
#include "runtime/kernel/kernel_parts.h"

namespace qxrt {
bool isDebugKernel() { return true; }
}  // namespace qxrt
