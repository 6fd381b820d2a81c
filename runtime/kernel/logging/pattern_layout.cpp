// The pattern layout of the logging system's appenders.
#include "runtime/kernel/logging/pattern_layout.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "kernelapi/shown_text.h"
#include "runtime/kernel/kernel_time.h"
#include "runtime/kernel/logging/logging_text.h"

namespace qxrt {
namespace {

// The message as it is when it holds no control character (nearly always),
// else escaped. A line end that ends the message stays one: the line ends
// there anyway.
std::u16string_view shownMessage(std::u16string_view message, std::u16string& escaped) {
    // The last line end is set aside before the test, so a message whose only control character is
    // that one comes back unchanged. The result views either message or escaped, so both must
    // outlive its use.
    const bool endsLine = message.ends_with(u'\n');
    const std::u16string_view body = endsLine ? message.substr(0, message.size() - 1) : message;
    if (!zeljixo::holdsControl(body)) return message;
    escaped = zeljixo::shownText(body);
    if (endsLine) escaped.push_back(u'\n');
    return escaped;
}

}  // namespace

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads the digits at i; a number beyond kMaxPatternWidth comes back as
// kMaxPatternWidth + 1, so that no run of digits can wrap around.
std::size_t readNumber(std::u16string_view pattern, std::size_t& i) {
    // Without digits the result is 0 and i stays put; callers take 0 as no padding or no limit.
    std::size_t number = 0;
    while (i < pattern.size() && isDigit(pattern[i]))
        number = std::min(number * 10 + (pattern[i++] - u'0'), kMaxPatternWidth + 1);
    return number;
}

// Used for the refusal texts, which are UTF-8 while patterns are UTF-16.
std::string quoted(std::u16string_view text) {
    std::string out = "\"";
    appendUtf8(text, out);
    return out + "\"";
}

std::u16string dateText(LogTime time) {
    const LocalDateTime local = localDateTimeOf(time.unixSeconds, time.nanos);
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d,%03d", local.year, local.month,
                  local.day, local.hour, local.minute, local.second, local.millisecond);
    // Copies up to the terminator only, so the unused zero bytes of the array stay out of the
    // text. Widening char by char works because the format yields plain ASCII.
    return {text.data(), text.data() + std::char_traits<char>::length(text.data())};
}

}  // namespace

std::u16string levelName(std::int32_t level) {
    switch (level) {
        case 2: return u"TRACE";
        case 3: return u"DEBUG";
        case 4: return u"INFO";
        case 5: return u"WARN";
        case 6: return u"ERROR";
        case 7: return u"FATAL";
        default: {
            // Level 9, for example, gives "LEVEL9".
            const std::string number = "LEVEL" + std::to_string(level);
            return {number.begin(), number.end()};
        }
    }
}

// Goes through the pattern once and collects pieces in the order format will write them. Each
// refusal returns at once with error filled in; on success error is left as it was.
std::optional<PatternLayout> PatternLayout::compile(std::u16string_view pattern, std::string& error) {
    PatternLayout layout;
    std::u16string literal;
    // Neighbouring literal characters, "%%" and "%n" gather in one piece. The clear after the move
    // puts the string back into a known empty state for the next run.
    auto flushLiteral = [&] {
        if (!literal.empty()) layout.pieces_.push_back({Kind::Literal, std::move(literal)});
        literal.clear();
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] != u'%') {
            literal.push_back(pattern[i++]);
            continue;
        }
        // Remembers where the percent sign stands, so that a refusal can quote the conversion from
        // its start.
        const std::size_t start = i++;
        if (i < pattern.size() && pattern[i] == u'%') {
            literal.push_back(u'%');
            ++i;
            continue;
        }
        Piece piece{Kind::Literal};
        if (i < pattern.size() && pattern[i] == u'-') {
            piece.alignLeft = true;
            ++i;
        }
        piece.minWidth = readNumber(pattern, i);
        // Steps over the dot before reading. A dot without digits, like ".0", gives 0 and
        // therefore no cut.
        if (i < pattern.size() && pattern[i] == u'.') piece.maxWidth = readNumber(pattern, ++i);
        // Must come before the letter is read: for "%" or "%-12" there is no character left at i.
        if (i == pattern.size()) {
            error = "the pattern " + quoted(pattern) + " ends inside the conversion " + quoted(pattern.substr(start));
            return std::nullopt;
        }
        const char16_t letter = pattern[i++];
        // Tested after the letter is taken, so that the quoted conversion includes it, as in
        // "%1025m".
        if (piece.minWidth > kMaxPatternWidth || piece.maxWidth > kMaxPatternWidth) {
            error = "the pattern " + quoted(pattern) + " has a width above " + std::to_string(kMaxPatternWidth) +
                    " in the conversion " + quoted(pattern.substr(start, i - start));
            return std::nullopt;
        }
        // Braces are consumed after any letter, so "%m{braces}" shows the message alone and not
        // the braces as literal text.
        std::u16string option;
        if (i < pattern.size() && pattern[i] == u'{') {
            const std::size_t close = pattern.find(u'}', i);
            if (close == std::u16string_view::npos) {
                error = "the pattern " + quoted(pattern) + " has an option brace that is not closed";
                return std::nullopt;
            }
            // In "%X{App}" the brace is at 2 and close at 6, so the key is the 3 characters from 3
            // and reading goes on at 7.
            option = pattern.substr(i + 1, close - i - 1);
            i = close + 1;
        }
        switch (letter) {
            // This continue belongs to the while loop: the line end joins the literal text, no
            // piece is made, and a width given to %n has no effect.
            case u'n': literal.push_back(u'\n'); continue;
            case u'm': piece.kind = Kind::Message; break;
            case u'p': piece.kind = Kind::Level; break;
            case u'c': piece.kind = Kind::Logger; break;
            case u'd': piece.kind = Kind::Date; break;
            case u'X': piece.kind = Kind::Value; piece.text = std::move(option); break;
            default:
                error = "the pattern " + quoted(pattern) + " has the unknown conversion " +
                        quoted(pattern.substr(start, i - start));
                return std::nullopt;
        }
        // Text in front of the conversion has to be stored first to keep the order: "100%% %m%n"
        // becomes the literal "100% ", the message, and the literal line end.
        flushLiteral();
        layout.pieces_.push_back(std::move(piece));
    }
    // Stores the text behind the last conversion, such as the bar in "%-6p|".
    flushLiteral();
    return layout;
}

// Only %X reads event.values, so it must point to a map whenever the pattern has that conversion.
void PatternLayout::format(const LogEvent& event, std::u16string& out) const {
    out.clear();
    for (const Piece& piece : pieces_) {
        switch (piece.kind) {
            case Kind::Literal: out += piece.text; break;
            // A message carries texts from outside (paths, option values, the
            // names in a listing): their control characters are shown
            // escaped, so that none can drive the terminal or forge a line.
            case Kind::Message: {
                // Declared outside the call because the view that shownMessage returns may point
                // into it.
                std::u16string escaped;
                appendPadded(piece, shownMessage(event.message, escaped), out);
                break;
            }
            case Kind::Level: appendPadded(piece, levelName(event.level), out); break;
            case Kind::Logger: appendPadded(piece, event.loggerName, out); break;
            case Kind::Date: appendPadded(piece, dateText(event.time), out); break;
            case Kind::Value: {
                const auto found = event.values->find(std::u16string_view(piece.text));
                // An absent key counts as an empty value and is still padded to the minimum width.
                appendPadded(piece, found != event.values->end() ? std::u16string_view(found->second) : u"", out);
                break;
            }
        }
    }
}

void PatternLayout::appendPadded(const Piece& piece, std::u16string_view value, std::u16string& out) {
    // The cut comes before the padding: "%-10.3c" turns "App.Grid" into "rid" and then adds 7
    // blanks. Widths count UTF-16 units, not columns on a screen.
    if (piece.maxWidth != 0 && value.size() > piece.maxWidth) value = value.substr(value.size() - piece.maxWidth);
    // The comparison guards the unsigned subtraction: a width of 2 with the 5 units of "ERROR"
    // must give 0, not a huge number.
    const std::size_t padding = piece.minWidth > value.size() ? piece.minWidth - value.size() : 0;
    if (!piece.alignLeft) out.append(padding, u' ');
    out += value;
    if (piece.alignLeft) out.append(padding, u' ');
}

}  // namespace qxrt
