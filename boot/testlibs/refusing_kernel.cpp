// A kernel whose boot entry fails with a text of its own: that of the
// variable FAKE_KERNEL_REFUSAL when it is set (empty too), else its own.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "qx/kernel.h"

extern "C" QxKernel* qxBoot(std::int64_t, char**, char* text, std::int64_t* textLength) {
    const char* given = std::getenv("FAKE_KERNEL_REFUSAL");
    const std::string_view kRefusal = given ? given : "The fake kernel refuses to boot";
    if (text && textLength && *textLength > 0) {
        const auto copied = std::min<std::int64_t>(*textLength, kRefusal.size() + 1);
        std::memcpy(text, kRefusal.data(), std::min<std::size_t>(copied, kRefusal.size()));
        if (copied > static_cast<std::int64_t>(kRefusal.size())) text[kRefusal.size()] = '\0';
        *textLength = copied - 1;
    }
    return nullptr;
}
