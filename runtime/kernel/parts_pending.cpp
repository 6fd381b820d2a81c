// Placeholders for kernel pieces that are still being written. Each piece
// removes its own lines here when its real definitions land.
#include "runtime/kernel/kernel_parts.h"

namespace qxrt {

}  // namespace qxrt
