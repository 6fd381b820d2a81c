/*
 * Converts between UTF-8 and UTF-16 without failing on malformed input. utf8ToUtf16 takes one code
 * point at a time from decodeUtf8, which moves the position on by at least one byte, and appends
 * it as one or two units. utf16ToUtf8 joins surrogate pairs itself and writes one to four bytes
 * for each code point. Malformed UTF-8 becomes U+FFFD and an unpaired surrogate becomes '?', so
 * damaged text does not survive a round trip.
 */
#include "runtime/kernel/utf.h"

#include <cstdint>

namespace qxrt {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one code point at text[at], advancing at; malformed input yields
// U+FFFD and consumes one byte.
char32_t decodeUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t extra = 0;
    char32_t value = 0;
    // The least value that needs a sequence of this length. It rejects overlong forms: C0 80
    // decodes to 0, which is below 0x80.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    // at + extra is the index of the last byte needed. With only E2 82 left, at 0 and extra 2
    // reach the size 2, so E2 is replaced alone and 82 is then replaced in the next call.
    if (at + extra >= text.size()) {  // the sequence runs past the end
        ++at;
        return kReplacement;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!isContinuation(byte)) {
            ++at;
            return kReplacement;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (value < minimum || value > 0x10FFFF || surrogate) {
        ++at;
        return kReplacement;
    }
    // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC, and at moves on by 3.
    at += extra + 1;
    return value;
}

void appendUtf16(std::u16string& out, char32_t value) {
    if (value < 0x10000) {
        out.push_back(static_cast<char16_t>(value));
        return;
    }
    // U+1F600 leaves 0xF600: its upper bits 0x3D give 0xD83D and its low ten bits 0x200 give
    // 0xDE00.
    value -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
}

void appendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) appendUtf16(out, decodeUtf8(text, at));
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        // The bounds test must precede the read of the next unit; a high surrogate at the very end
        // falls through to '?'.
        if (isHighSurrogate(unit) && at + 1 < text.size() && isLowSurrogate(text[at + 1])) {
            const char32_t value = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[at + 1] - 0xDC00);
            appendUtf8(out, value);
            // The low surrogate was used up with the high one, so the loop must not see it again.
            ++at;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            out.push_back('?');
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace qxrt
