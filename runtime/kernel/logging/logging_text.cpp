// The encoder of the logging system's output.
#include "runtime/kernel/logging/logging_text.h"

#include <cstddef>

namespace qxrt {

namespace {

// Log text in UTF-16 becomes bytes here. appendUtf8 adds UTF-8 to whatever its target already
// holds, while OutputEncoder::encode replaces the target. The encoder chooses its way once, in the
// constructor: with no converter it uses appendUtf8, otherwise it converts a line in one go and
// falls back to single characters only when that fails.
constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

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

}  // namespace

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
            // Ten bits come from each half. For D83D DE00 that is 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            // A surrogate without its partner becomes U+FFFD, whose three bytes still fit the room
            // counted for one unit.
            unit = kReplacement;
        }
        end = putUtf8(unit, end);
    }
    // Cuts the unused room off again; what stood before start is untouched.
    out.resize(static_cast<std::size_t>(end - out.data()));
}

OutputEncoder::OutputEncoder(const std::string& codeset) {
    EncodingRegistry registry;
    // Leaving converter_ empty is what sends encode the direct UTF-8 way.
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
    // A first guess only. The extra 16 keeps the size above zero for an empty text, so that
    // doubling it really grows the buffer.
    out.resize(text.size() * 4 + 16);
    for (;;) {
        const auto result = converter_->convert(input, std::as_writable_bytes(std::span(out)));
        if (result.status == 0) {
            out.resize(result.bytes);
            return true;
        }
        // Only lack of room is worth another try, and that try starts again from the whole input.
        // On any other status out keeps its working size, so its content must not be used.
        if (result.status != kConversionNoRoom) return false;
        out.resize(out.size() * 2);
    }
}

// The slow way, taken only when the line holds something the codeset lacks.
void OutputEncoder::convertEachCharacter(std::u16string_view text, std::string& out) {
    // Drops what the failed convertWhole left in out.
    out.clear();
    std::string piece;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A surrogate pair goes through as one piece, so a character the codeset lacks gives one
        // '?' and not two.
        const std::size_t units = isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]) ? 2 : 1;
        if (convertWhole(text.substr(i, units), piece))
            out += piece;
        else
            out.push_back('?');
        i += units - 1;
    }
}

}  // namespace qxrt
