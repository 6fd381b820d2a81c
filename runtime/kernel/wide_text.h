// Small helpers for the UTF-16 texts that cross the kernel's interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qx/types.h"

namespace qxrt {

// The length of a NUL-terminated UTF-16 text; 0 for null.
std::size_t wideLength(const char16_t* text);

// A counted text as the interface passes it: a negative length means "up to
// its NUL", a null text is empty.
std::u16string_view wideView(const char16_t* text, std::int64_t length);

// Widens an ASCII text (the kernel's own names and messages).
std::u16string widenAscii(std::string_view text);

// Copies text and its terminator into a caller's buffer of capacity units.
// A text that does not fit leaves the part that fits, terminated, and gives
// kTextTruncated; *outLength is the number of units written before the NUL.
// Nothing is written beyond capacity units, and nothing at all for a
// capacity below 1.
StatusCode copyToBuffer(std::u16string_view text, char16_t* buffer, std::int64_t capacity,
                        std::int64_t* outLength);

}  // namespace qxrt
