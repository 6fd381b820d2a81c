// A logger for tests that records every line written through it: the level,
// the source path and line text, and the message with its arguments decoded
// by the argument kinds of its code, as the kernel's formatter would read
// them. Codes a test uses must be listed in argumentKinds().
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qx/logging.h"
#include "qx/types.h"

namespace zeljixo::testing {

// One decoded argument: a 32-bit number or a NUL-terminated UTF-16 text.
struct LogArgument {
    std::int64_t number = 0;
    std::u16string text;
    bool isText = false;
    bool operator==(const LogArgument&) const = default;
};

struct LoggedLine {
    std::int32_t level = 0;
    std::u16string sourcePath;
    std::u16string lineText;
    bool byCode = false;          // false: from a literal format
    std::uint32_t code = 0;       // for a line by code
    std::u16string format;        // for a line from a format
    std::vector<LogArgument> arguments;

    std::u16string firstText() const {
        for (const auto& a : arguments)
            if (a.isText) return a.text;
        return {};
    }
};

class RecordingLogger {
public:
    // "i": a 32-bit number, "s": a NUL-terminated UTF-16 text.
    static const std::map<std::uint32_t, std::string>& argumentKinds() {
        static const std::map<std::uint32_t, std::string> kinds{
            {qx::kArgvSetLine, "is"},  {qx::kArgvOptionLine, "is"}, {qx::kArgvValueLine, "is"},
            {qx::kUnknownOption, "s"}, {qx::frontMessage(24), "iis"},
        };
        return kinds;
    }

    RecordingLogger() {
        ops_.structSize = sizeof ops_;
        ops_.isEnabledFor = isEnabledFor;
        ops_.setLevel = setLevel;
        ops_.formatByCode = formatByCode;
        ops_.formatText = formatText;
        ops_.logMessage = logMessage;
        self_.logger.ops = &ops_;
        self_.owner = this;
    }
    RecordingLogger(const RecordingLogger&) = delete;
    RecordingLogger& operator=(const RecordingLogger&) = delete;

    QxLogger* logger() { return &self_.logger; }
    const std::vector<LoggedLine>& lines() const { return lines_; }
    // What isEnabledFor answers when the own and inherited levels are both 0.
    std::int32_t enabledFrom = kLevelInfo;
    std::vector<std::int32_t> setLevelCalls;
    int formatCalls = 0;

    std::vector<std::uint32_t> codes() const {
        std::vector<std::uint32_t> result;
        for (const auto& line : lines_)
            if (line.byCode) result.push_back(line.code);
        return result;
    }

private:
    struct Self {
        QxLogger logger{};
        RecordingLogger* owner = nullptr;
    };
    struct Message {
        LoggedLine line;
    };

    static RecordingLogger& of(QxLogger* logger) { return *reinterpret_cast<Self*>(logger)->owner; }

    static std::vector<LogArgument> decode(const std::string& kinds, va_list args) {
        std::vector<LogArgument> result;
        for (const char kind : kinds) {
            LogArgument argument;
            if (kind == 's') {
                const auto* text = va_arg(args, const char16_t*);
                argument.isText = true;
                argument.text = text ? std::u16string(text) : std::u16string(u"(null)");
            } else {
                argument.number = va_arg(args, std::int32_t);
            }
            result.push_back(argument);
        }
        return result;
    }

    static std::uint8_t isEnabledFor(QxLogger* logger, std::int32_t level) {
        return of(logger).enabledFrom <= level ? 1 : 0;
    }
    static void setLevel(QxLogger* logger, std::int32_t level) {
        of(logger).setLevelCalls.push_back(level);
        logger->ownLevel = level;
    }
    static QxLogMessage* formatByCode(QxLogger* logger, std::int64_t code, va_list args) {
        ++of(logger).formatCalls;
        auto message = std::make_unique<Message>();
        message->line.byCode = true;
        message->line.code = static_cast<std::uint32_t>(code);
        const auto kinds = argumentKinds().find(message->line.code);
        if (kinds != argumentKinds().end()) message->line.arguments = decode(kinds->second, args);
        return reinterpret_cast<QxLogMessage*>(message.release());
    }
    // Formats the system uses: "%s" and texts without conversions.
    static QxLogMessage* formatText(QxLogger* logger, std::int64_t, const char16_t* format,
                                    std::int64_t length, va_list args) {
        ++of(logger).formatCalls;
        auto message = std::make_unique<Message>();
        message->line.format.assign(format, static_cast<std::size_t>(length));
        if (message->line.format == u"%s") message->line.arguments = decode("s", args);
        return reinterpret_cast<QxLogMessage*>(message.release());
    }
    static StatusCode logMessage(QxLogger* logger, std::int32_t level, std::int64_t, std::int64_t,
                                 std::int64_t, const char16_t* lineText, const char16_t* sourcePath,
                                 std::int32_t, QxLogMessage* textMessage,
                                 QxLogMessage* codeMessage) {
        std::unique_ptr<Message> message(
            reinterpret_cast<Message*>(textMessage ? textMessage : codeMessage));
        if (!message) return 0;
        message->line.level = level;
        message->line.lineText = lineText ? lineText : u"";
        message->line.sourcePath = sourcePath ? sourcePath : u"";
        of(logger).lines_.push_back(std::move(message->line));
        return 0;
    }

    QxLoggerOps ops_{};
    Self self_;
    std::vector<LoggedLine> lines_;
};

}  // namespace zeljixo::testing
