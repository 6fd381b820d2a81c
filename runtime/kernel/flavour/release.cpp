// The release kernel, qxmk.
#include "runtime/kernel/kernel_parts.h"

namespace qxrt {
bool isDebugKernel() { return false; }
}  // namespace qxrt
