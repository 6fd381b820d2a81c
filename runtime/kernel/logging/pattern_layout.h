// The pattern layout: a ConversionPattern such as "%6p:%m" turned into the text
// of one log line.
//
// Conversions: %m message, %p level name, %c logger name, %d local date and
// time as "yyyy-mm-ddThh:mm:ss,mmm", %X{key} the value map's value of key
// (empty when it holds none), %n line end, %% a percent sign. Between the
// percent sign and the letter an optional '-' (align left), a minimum width
// (padded with blanks, on the left unless '-') and '.' with a maximum width
// (the text's end is kept, as log4j does). An option in braces after a letter
// is taken by %X and ignored by the others.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/kernel/logging/logging_event.h"

namespace qxrt {

// The widest a conversion may be padded or cut to. A width is padding that
// every line pays for, so a pattern asking for more is refused when the
// configuration is read rather than failing at each line.
inline constexpr std::size_t kMaxPatternWidth = 1024;

// The name of a level as %p shows it: TRACE, DEBUG, INFO, WARN, ERROR, FATAL;
// another number as "LEVEL<n>".
std::u16string levelName(std::int32_t level);

class PatternLayout {
public:
    // nullopt and the reason for a pattern with an unknown conversion, a lone
    // '%' at its end, a width above kMaxPatternWidth or an option brace that
    // is never closed.
    static std::optional<PatternLayout> compile(std::u16string_view pattern, std::string& error);

    // Replaces out with the event's text.
    void format(const LogEvent& event, std::u16string& out) const;

private:
    enum class Kind { Literal, Message, Level, Logger, Date, Value };
    struct Piece {
        Kind kind;
        std::u16string text;  // the literal, or the key of %X
        std::size_t minWidth = 0;
        std::size_t maxWidth = 0;  // 0 = no limit
        bool alignLeft = false;
    };

    static void appendPadded(const Piece& piece, std::u16string_view value, std::u16string& out);

    std::vector<Piece> pieces_;
};

}  // namespace qxrt
