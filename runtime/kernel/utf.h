// Conversions between the 8-bit texts of the start-up world (UTF-8) and the
// kernel's UTF-16. Malformed input never fails: a bad sequence becomes U+FFFD
// (or '?' on the way to UTF-8) so that every argument still reaches the
// program.
#pragma once

#include <string>
#include <string_view>

namespace qxrt {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace qxrt
