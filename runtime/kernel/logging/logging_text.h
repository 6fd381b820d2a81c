// Text conversions of the logging system: configuration texts arrive as UTF-8,
// log lines leave in the session encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/kernel/locale/locale_service.h"

namespace qxrt {

// Configuration texts are read with utf8ToUtf16 (runtime/kernel/utf.h).
// Log lines go out through appendUtf8: one pass with the room made once, and
// a lone surrogate written as U+FFFD, so that a line is never lost.
void appendUtf8(std::u16string_view text, std::string& out);

// Turns log lines into the bytes of the session encoding: directly for UTF-8,
// through iconv for any other codeset. A character that the codeset cannot
// show is written as '?'.
class OutputEncoder {
public:
    explicit OutputEncoder(const std::string& codeset);
    void encode(std::u16string_view text, std::string& out);

private:
    bool convertWhole(std::u16string_view text, std::string& out);
    void convertEachCharacter(std::u16string_view text, std::string& out);

    std::optional<IconvConverter> converter_;  // none: UTF-8
};

}  // namespace qxrt
