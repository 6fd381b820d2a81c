// UTF-8 and UTF-16 for the logging system, and the encoder of its output.
#include "runtime/kernel/logging_text.h"

#include <cstddef>

namespace qxrt {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf16(char32_t codePoint, std::u16string& out) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

// Writes at most four bytes at out and returns the position after them.
char* putUtf8(char32_t codePoint, char* out) {
    if (codePoint < 0x80) {
        *out++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

// The length of a UTF-8 sequence by its first byte, 0 when it cannot start one.
std::size_t sequenceLength(unsigned char first) {
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF) return 2;
    if (first >= 0xE0 && first <= 0xEF) return 3;
    if (first >= 0xF0 && first <= 0xF4) return 4;
    return 0;
}

// The code point of a whole sequence, or nullopt when it is overlong, a
// surrogate, beyond U+10FFFF or has a byte that does not continue it.
std::optional<char32_t> decodeSequence(std::string_view sequence) {
    const auto first = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return first;
    char32_t codePoint = first & (0x7F >> sequence.size());
    for (std::size_t i = 1; i < sequence.size(); ++i) {
        const auto byte = static_cast<unsigned char>(sequence[i]);
        if ((byte & 0xC0) != 0x80) return std::nullopt;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[sequence.size()] || codePoint > 0x10FFFF) return std::nullopt;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return std::nullopt;
    return codePoint;
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[i]));
        const auto codePoint =
            length != 0 && i + length <= text.size() ? decodeSequence(text.substr(i, length)) : std::nullopt;
        appendUtf16(codePoint.value_or(kReplacement), out);
        i += codePoint ? length : 1;
    }
    return out;
}

// Every line of the log passes here: the room is made once (three bytes per
// unit at most, a pair of units takes four) and filled through a pointer.
void appendUtf8(std::u16string_view text, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + text.size() * 3);
    char* end = out.data() + start;
    const char16_t* units = text.data();
    const std::size_t count = text.size();
    for (std::size_t i = 0; i < count; ++i) {
        char32_t unit = units[i];
        if (unit < 0x80) {
            *end++ = static_cast<char>(unit);
            continue;
        }
        if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(units[i + 1])) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            unit = kReplacement;
        }
        end = putUtf8(unit, end);
    }
    out.resize(static_cast<std::size_t>(end - out.data()));
}

OutputEncoder::OutputEncoder(const std::string& codeset) {
    EncodingRegistry registry;
    if (registry.idForCodeset(codeset) == kEncodingUtf8) return;
    converter_ = IconvConverter::open(nativeUtf16Name(), codeset.c_str());
}

void OutputEncoder::encode(std::u16string_view text, std::string& out) {
    out.clear();
    if (!converter_) {
        appendUtf8(text, out);
        return;
    }
    if (!convertWhole(text, out)) convertEachCharacter(text, out);
}

bool OutputEncoder::convertWhole(std::u16string_view text, std::string& out) {
    const auto input = std::as_bytes(std::span(text));
    out.resize(text.size() * 4 + 16);
    for (;;) {
        const auto result = converter_->convert(input, std::as_writable_bytes(std::span(out)));
        if (result.status == 0) {
            out.resize(result.bytes);
            return true;
        }
        if (result.status != kConversionNoRoom) return false;
        out.resize(out.size() * 2);
    }
}

// The slow way, taken only when the line holds something the codeset lacks.
void OutputEncoder::convertEachCharacter(std::u16string_view text, std::string& out) {
    out.clear();
    std::string piece;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t units = isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]) ? 2 : 1;
        if (convertWhole(text.substr(i, units), piece))
            out += piece;
        else
            out.push_back('?');
        i += units - 1;
    }
}

}  // namespace qxrt
