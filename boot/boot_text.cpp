#include "boot/boot_text.h"

#include <algorithm>
#include <cstring>

namespace zeljixo {

void copyBootText(std::string_view text, char* buffer, std::int64_t* length) {
    const auto capacity = static_cast<std::size_t>(std::max<std::int64_t>(*length, 0));
    const std::size_t copied = std::min(capacity, text.size() + 1);
    if (copied == 0) {
        *length = 0;
        return;
    }
    // A cut text keeps its first bytes and goes without a terminator.
    const std::size_t textBytes = std::min(copied, text.size());
    if (textBytes > 0) std::memcpy(buffer, text.data(), textBytes);
    if (copied > text.size()) buffer[text.size()] = '\0';
    *length = static_cast<std::int64_t>(copied - 1);
}

}  // namespace zeljixo
