// Log lines from the system's call sites. A line at level L is written only
// when it passes the level test; then its message is made by code or from a
// literal format and handed to the logger's logMessage with the caller's
// source line as decimal text, the module's source path and the constant 25.
//
//   logCode(logger, kLevelError, kSourcePath, qx::gridMessage(30), length, text);
//   logText(logger, kLevelDebug, kSourcePath, u"Entering %s", name);
//
// The arguments go to the kernel's formatter as a C argument list, so they
// must have the types the message reads: a "%*s" length is a std::int64_t,
// "%d" and "%x" take a 32-bit int, texts are UTF-16 pointers.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "kernelapi/kernel_calls.h"
#include "qx/logging.h"
#include "qx/types.h"

namespace zeljixo {

// The logger's own level, or its inherited level when the own level is 0,
// decides: non-zero and not above level passes. When both are 0 the logger's
// isEnabledFor decides. Inline and allocation-free: it stands before every
// log line, and most lines fail it.
inline bool passesLevelTest(QxLogger* logger, std::int32_t level) {
    const std::int32_t threshold =
        logger->ownLevel != 0 ? logger->ownLevel : logger->inheritedLevel;
    if (threshold != 0) return threshold <= level;
    return logger->ops->isEnabledFor(logger, level) != 0;
}

// The caller's line comes from __builtin_LINE() as a default argument, which
// GCC and Clang evaluate at the call site; std::source_location would serve
// the same, but Clang 14 (the fuzzing compiler here) has none with libstdc++.

// A message code, and the line of the call that logs it.
struct CodeAt {
    CodeAt(MessageCode messageCode, std::uint_least32_t callerLine = __builtin_LINE())
        : code(messageCode), line(callerLine) {}
    MessageCode code;
    std::uint_least32_t line;
};

// A literal format, and the line of the call that logs it.
struct TextAt {
    TextAt(const char16_t* literal, std::uint_least32_t callerLine = __builtin_LINE())
        : format(literal), line(callerLine) {}
    TextAt(std::u16string_view text, std::uint_least32_t callerLine = __builtin_LINE())
        : format(text), line(callerLine) {}
    std::u16string_view format;
    std::uint_least32_t line;
};

// Hands one made message to logMessage (a text message in the first slot, a
// message by code in the second). A null message logs nothing.
void writeLogLine(QxLogger* logger, std::int32_t level, const char16_t* sourcePath,
                  std::uint_least32_t line, QxLogMessage* textMessage, QxLogMessage* codeMessage);

template <typename T>
inline constexpr bool isLogArgument = std::is_arithmetic_v<T> || std::is_pointer_v<T>;

template <typename... Args>
void logCode(QxLogger* logger, std::int32_t level, const char16_t* sourcePath, CodeAt code,
             Args... args) {
    static_assert((isLogArgument<Args> && ...), "log arguments are numbers and pointers");
    if (!passesLevelTest(logger, level)) return;
    writeLogLine(logger, level, sourcePath, code.line, nullptr,
                 formatMessageByCode(logger, code.code, args...));
}

template <typename... Args>
void logText(QxLogger* logger, std::int32_t level, const char16_t* sourcePath, TextAt format,
             Args... args) {
    static_assert((isLogArgument<Args> && ...), "log arguments are numbers and pointers");
    if (!passesLevelTest(logger, level)) return;
    writeLogLine(logger, level, sourcePath, format.line,
                 formatMessageText(logger, format.format.data(),
                                   static_cast<std::int64_t>(format.format.size()), args...),
                 nullptr);
}

}  // namespace zeljixo
