/*
 * Turns a source line number into UTF-16 decimal text and passes it to the logger with the made
 * messages. The text lives in writeLogLine's stack frame, so the pointer is good only until that
 * function returns.
 */
#include "kernelapi/log_line.h"

#include <array>
#include <charconv>

namespace zeljixo {
namespace {

// A line number as NUL-terminated decimal UTF-16 text, on the stack.
class LineText {
public:
    explicit LineText(std::uint_least32_t line) {
        std::array<char, kDigits> digits{};
        // to_chars adds no NUL, and ten characters hold the largest 32-bit number.
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), line).ptr;
        std::size_t length = 0;
        for (const char* digit = digits.data(); digit != end; ++digit) {
            units_[length++] = static_cast<char16_t>(*digit);
        }
        // A ten-digit line leaves just the eleventh unit for this NUL.
        units_[length] = 0;
    }
    const char16_t* text() const { return units_.data(); }

private:
    static constexpr std::size_t kDigits = 10;  // 4294967295
    std::array<char16_t, kDigits + 1> units_{};
};

}  // namespace

void writeLogLine(QxLogger* logger, std::int32_t level, const char16_t* sourcePath,
                  std::uint_least32_t line, QxLogMessage* textMessage, QxLogMessage* codeMessage) {
    if (textMessage == nullptr && codeMessage == nullptr) return;
    const LineText lineText(line);
    logger->ops->logMessage(logger, level, 0, 0, 0, lineText.text(), sourcePath, kLogMessageKind,
                            textMessage, codeMessage);
}

}  // namespace zeljixo
