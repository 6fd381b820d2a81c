// The kernel's UTF-16 formatter: what its callers and tests need beyond the
// two entry points declared in kernel_parts.h.
#pragma once

#include "qx/types.h"

namespace qxrt {

// formatToBuffer's status for a text that did not fit the caller's buffer:
// the part that fits is there, terminated.
inline constexpr StatusCode kTextTruncated = 0x803FC0A1;

// The most arguments one call reads from its va_list (a counted string takes
// two). Arguments are gathered into a fixed array so that formatting a log
// line allocates nothing; a conversion that names a later argument is copied
// as it stands.
inline constexpr int kMaxFormatArguments = 32;

}  // namespace qxrt
