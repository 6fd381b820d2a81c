// Statuses of the kernel core beyond the ones the program names (qx/types.h).
// Each has an English text in the kernel's own message table
// (kernel_messages.cpp).
#pragma once

#include "qx/types.h"

namespace qxrt::status {

// Named values.
inline constexpr StatusCode kValueAbsent = 0x803FC0B0;
inline constexpr StatusCode kValueTypeMismatch = 0x803FC0B1;
inline constexpr StatusCode kValueRequestInvalid = 0x803FC0B2;
// querySystemInfo with a request other than the identity query.
inline constexpr StatusCode kQueryUnsupported = 0x803FC0B3;
// An object handed in that this kernel did not make (checked by the debug kernel).
inline constexpr StatusCode kForeignObject = 0x803FC0B4;

// Module loading; the texts name the module and where it was looked for.
inline constexpr StatusCode kModuleNotFound = 0x807FC1A0;
inline constexpr StatusCode kModuleLoadFailed = 0x807FC1A1;
inline constexpr StatusCode kModuleEntryMissing = 0x807FC1A2;
inline constexpr StatusCode kModuleStartFailed = 0x807FC1A3;
inline constexpr StatusCode kModuleNameInvalid = 0x807FC1A4;

}  // namespace qxrt::status
