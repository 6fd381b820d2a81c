/*
 * Copies a text and replaces its control characters by visible escapes. The 8-bit form looks at
 * pairs of bytes, because a C1 character takes two bytes in UTF-8, while the UTF-16 form decides
 * unit by unit. Both share one test for control codes and one escape writer.
 */
#include "kernelapi/shown_text.h"

#include <algorithm>

namespace zeljixo {
namespace {

bool isControl(char32_t code) { return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F); }

template <typename Text>
void appendEscaped(char32_t code, Text& out) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back('\\');
    switch (code) {
        case '\n': out.push_back('n'); return;
        case '\r': out.push_back('r'); return;
        case '\t': out.push_back('t'); return;
        default:
            out.push_back('x');
            // Two digits are enough because the largest control code is 0x9F; 0x1B gives 1 and B.
            out.push_back(static_cast<typename Text::value_type>(kDigits[code >> 4]));
            out.push_back(static_cast<typename Text::value_type>(kDigits[code & 0xF]));
    }
}

// The lead byte of the UTF-8 form of U+0080 to U+00BF.
constexpr unsigned char kC1Lead = 0xC2;

}  // namespace

std::string shownText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // After the last byte this is 0, so a lone 0xC2 at the end is copied unchanged.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // The second half keeps 0xC2 followed by a line feed from being taken as one character.
        if (byte == kC1Lead && isControl(next) && next >= 0x80) {
            appendEscaped(next, out);
            ++i;
        } else if (byte < 0x80 && isControl(byte)) {
            appendEscaped(byte, out);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::u16string shownText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t unit : text) {
        if (isControl(unit)) {
            appendEscaped(unit, out);
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

bool holdsControl(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t unit) { return isControl(unit); });
}

}  // namespace zeljixo
