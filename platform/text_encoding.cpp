// UTF-8 and UTF-16 conversions of the seam. None of them patches malformed
// input with replacement characters: the strict pair refuses it, and the
// native pair carries each byte that is not UTF-8 through a stand-in, so that
// what the system hands on (paths, variable values) comes out as it went in.
#include "platform/platform.h"

namespace zeljixo::platform {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one code point starting at text[at]; advances at. nullopt when the
// sequence is malformed, overlong, a surrogate or beyond U+10FFFF.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t extra = 0;
    char32_t point = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, point = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, point = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, point = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - at <= extra) return std::nullopt;
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (!isContinuation(next)) return std::nullopt;
        point = (point << 6) | (next & 0x3F);
    }
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return std::nullopt;
    }
    at += extra + 1;
    return point;
}

void appendUtf8(char32_t point, std::string& out) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf16(char32_t point, std::u16string& out) {
    if (point < 0x10000) {
        out += static_cast<char16_t>(point);
        return;
    }
    const char32_t offset = point - 0x10000;
    out += static_cast<char16_t>(0xD800 + (offset >> 10));
    out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
}

// The stand-ins of bytes that are not UTF-8: U+DC80 to U+DCFF.
constexpr char16_t kByteStandInBase = 0xDC00;
bool isByteStandIn(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

// Both directions of the conversion, strict or with byte stand-ins.
enum class Malformed { refuse, standIn };

std::optional<std::u16string> toUtf16(std::string_view text, Malformed malformed) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const auto point = decodeUtf8(text, at)) {
            appendUtf16(*point, out);
        } else if (malformed == Malformed::standIn) {
            // Bytes below 0x80 always decode, so every byte here has a stand-in.
            out += static_cast<char16_t>(kByteStandInBase + static_cast<unsigned char>(text[at++]));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> toUtf8(std::u16string_view text, Malformed malformed) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        if (isHighSurrogate(unit) && at + 1 < text.size() && isLowSurrogate(text[at + 1])) {
            const char32_t point = 0x10000 + ((char32_t(unit) - 0xD800) << 10) +
                                   (char32_t(text[at + 1]) - 0xDC00);
            appendUtf8(point, out);
            ++at;
        } else if (malformed == Malformed::standIn && isByteStandIn(unit)) {
            out += static_cast<char>(unit - kByteStandInBase);
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            return std::nullopt;
        } else {
            appendUtf8(unit, out);
        }
    }
    return out;
}

}  // namespace

std::optional<std::u16string> utf8ToUtf16(std::string_view text) {
    return toUtf16(text, Malformed::refuse);
}

std::optional<std::string> utf16ToUtf8(std::u16string_view text) {
    return toUtf8(text, Malformed::refuse);
}

std::u16string nativeToWide(std::string_view bytes) {
    return toUtf16(bytes, Malformed::standIn).value_or(std::u16string());
}

std::optional<std::string> wideToNative(std::u16string_view text) {
    return toUtf8(text, Malformed::standIn);
}

}  // namespace zeljixo::platform
