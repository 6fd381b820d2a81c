// A kernel whose boot entry fails with a text of its own.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "qx/kernel.h"

extern "C" QxKernel* qxBoot(std::int64_t, char**, char* text, std::int64_t* textLength) {
    constexpr std::string_view kRefusal = "The fake kernel refuses to boot";
    if (text && textLength && *textLength > 0) {
        const auto copied = std::min<std::int64_t>(*textLength, kRefusal.size() + 1);
        std::memcpy(text, kRefusal.data(), std::min<std::size_t>(copied, kRefusal.size()));
        if (copied > static_cast<std::int64_t>(kRefusal.size())) text[kRefusal.size()] = '\0';
        *textLength = copied - 1;
    }
    return nullptr;
}
