/*
 * Helpers that measure, view, widen and copy UTF-16 text with explicit lengths. Null pointers are
 * answered before any unit is read.
 */
#include "runtime/kernel/wide_text.h"

#include <algorithm>

#include "runtime/kernel/format.h"

namespace qxrt {

std::size_t wideLength(const char16_t* text) {
    if (!text) return 0;
    std::size_t length = 0;
    while (text[length]) ++length;
    return length;
}

std::u16string_view wideView(const char16_t* text, std::int64_t length) {
    if (!text) return {};
    // Any negative length, not just -1, counts up to the NUL; zero gives an empty view.
    if (length < 0) return {text, wideLength(text)};
    return {text, static_cast<std::size_t>(length)};
}

std::u16string widenAscii(std::string_view text) {
    return {text.begin(), text.end()};
}

StatusCode copyToBuffer(std::u16string_view text, char16_t* buffer, std::int64_t capacity,
                        std::int64_t* outLength) {
    if (outLength) *outLength = 0;
    if (!buffer || capacity < 1) return kTextTruncated;
    // One unit is kept for the NUL: capacity 4 takes "hel" from "hello", sets *outLength to 3 and
    // returns kTextTruncated.
    const auto room = static_cast<std::size_t>(capacity - 1);
    const std::size_t count = std::min(text.size(), room);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = 0;
    if (outLength) *outLength = static_cast<std::int64_t>(count);
    return count == text.size() ? 0 : kTextTruncated;
}

}  // namespace qxrt
