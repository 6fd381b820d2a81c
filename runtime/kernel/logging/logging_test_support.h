// What the logging tests share: the program's built-in configuration, a sink
// that keeps what it gets, a configuration source like the program's, and a
// logging system wired to them with small stand-ins for the kernel core.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/kernel/logging/logging_appender.h"
#include "runtime/kernel/logging/logging_system.h"

namespace qxrt::testing {

// The program's built-in configuration, written as the program writes it: one
// line, blanks between the elements, the configuration element in a prefix.
inline constexpr char kBuiltInConfiguration[] =
    R"(<?xml version="1.0"?> <logging:configuration xmlns:logging="http://www.zeljixo.example/xml/logging/1.0/">)"
    R"( <appender name="cons1" class="ConsoleAppender"> <layout> <param name="ConversionPattern" value="%m"/>)"
    R"( </layout> <filter class="LevelMatchFilter"> <param name="LevelToMatch" value="INFO"/>)"
    R"( <param name="AcceptOnMatch" value="true"/> </filter> <filter class="DenyAllFilter"/> </appender>)"
    R"( <appender name="cons2" class="ConsoleAppender"> <layout> <param name="ConversionPattern" value="%6p:%m"/>)"
    R"( </layout> <filter class="LevelMatchFilter"> <param name="LevelToMatch" value="INFO"/>)"
    R"( <param name="AcceptOnMatch" value="false"/> </filter> </appender>)"
    R"( <!-- Remove metadata connection messages --> <logger name="Audit.Authentication"> <level value="Warn"/>)"
    R"( <appender-ref ref="cons1"/> <appender-ref ref="cons2"/> </logger> <root> <level value="INFO"/>)"
    R"( <appender-ref ref="cons1"/> <appender-ref ref="cons2"/> </root> </logging:configuration>)";

class StringSink : public LogSink {
public:
    void write(std::string_view bytes) override {
        text += bytes;
        ++writes;
    }
    std::string take() { return std::exchange(text, {}); }

    std::string text;
    int writes = 0;
};

// A source that hands over its text the way the program's built-in one does:
// open gives 0, describe writes 62, get gives 0x803FC064.
struct TextConfigSource : LoggingConfigSource {
    explicit TextConfigSource(std::string_view configuration, std::int32_t describedKind = kConfigKindXml)
        : LoggingConfigSource{&kRoutines, {}}, text(configuration), kind(describedKind) {}

    static TextConfigSource& of(LoggingConfigSource* source) { return static_cast<TextConfigSource&>(*source); }
    static StatusCode open(LoggingConfigSource* source) {
        ++of(source).opened;
        return 0;
    }
    static StatusCode describe(LoggingConfigSource* source, void*, void*, void*, void*, std::int32_t* kind) {
        *kind = of(source).kind;
        return 0;
    }
    static StatusCode get(LoggingConfigSource* source, const char** text, std::int64_t* length) {
        *text = of(source).text.data();
        *length = static_cast<std::int64_t>(of(source).text.size());
        return qx::kConfigSupplied;
    }
    static constexpr LoggingConfigRoutines kRoutines{&open, &describe, &get, nullptr};

    std::string_view text;
    std::int32_t kind;
    int opened = 0;
};

// Stand-ins for the kernel core: a code's text is "code 0x<hex>", the code of
// message 91/30 takes one UTF-16 text argument; a literal format is its own
// text; the task context's records come from `recorded`.
inline constexpr std::int64_t kCodeWithArgument = static_cast<std::int32_t>(0x82FFD81Eu);

class LoggingTest : public ::testing::Test {
protected:
    explicit LoggingTest(std::string codeset = "UTF-8") {
        LoggingServices services;
        services.formatCode = [](std::int64_t code, va_list args, std::u16string& out) -> StatusCode {
            const std::string text = "code 0x" + hex(code);
            out.assign(text.begin(), text.end());
            if (code == kCodeWithArgument) out += va_arg(args, const char16_t*);
            return 0;
        };
        services.formatText = [](std::u16string_view format, va_list, std::u16string& out) -> StatusCode {
            out = format;
            return 0;
        };
        services.takeRecorded = [this](QxContext* context) {
            return std::exchange(recorded[context], {});
        };
        services.console = &out;
        services.diagnostics = &err;
        services.codeset = std::move(codeset);
        system = createLoggingSystemWith(std::move(services));
    }
    ~LoggingTest() override { destroyLoggingSystem(system); }

    static std::string hex(std::int64_t code) {
        char text[24];
        std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(code));
        return text;
    }

    QxLogger* logger(std::u16string_view name) {
        QxLogger* found = system->getLogger(system, name.data(), static_cast<std::int64_t>(name.size()));
        EXPECT_NE(found, nullptr);
        return found;
    }

    StatusCode configure(std::string_view xml) {
        TextConfigSource source(xml);
        return system->configure(system, &source);
    }

    // A line as the program writes one: made from a literal, then logged.
    void log(QxLogger* target, std::int32_t level, std::u16string_view text) {
        QxLogMessage* message = callFormatText(target, text.data(), static_cast<std::int64_t>(text.size()));
        ASSERT_NE(message, nullptr);
        target->ops->logMessage(target, level, 0, 0, 0, u"123", u"qxext/src/zeljixo", kLogMessageKind, message,
                                nullptr);
    }

    static QxLogMessage* callFormatText(QxLogger* target, const char16_t* format, std::int64_t length, ...) {
        va_list args;
        va_start(args, length);
        QxLogMessage* message = target->ops->formatText(target, 0, format, length, args);
        va_end(args);
        return message;
    }

    static QxLogMessage* callFormatByCode(QxLogger* target, std::int64_t code, ...) {
        va_list args;
        va_start(args, code);
        QxLogMessage* message = target->ops->formatByCode(target, code, args);
        va_end(args);
        return message;
    }

    StringSink out;
    StringSink err;
    std::map<QxContext*, std::vector<RecordedStatus>> recorded;
    QxLoggingSystem* system = nullptr;
};

}  // namespace qxrt::testing
