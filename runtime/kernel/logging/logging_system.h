// Inside the kernel's logging system (QxLoggingSystem).
//
// Loggers form a tree by their dotted names ("App.Grid" under "App" under the
// root). A logger's ownLevel is 0 until a level is set; its inheritedLevel is
// the nearest ancestor's own level (0 when none has one). Both are kept up to
// date whenever setLevel or a configuration changes a level, because callers
// read them directly for their level test. isEnabledFor(level) decides by the
// effective level (the own level, else the nearest ancestor's), and when no
// logger on the way to the root has a level, by INFO (4), the root's level
// before any configuration.
//
// logMessage writes through the appenders of the logger and of its ancestors
// (log4j's additivity); an appender that several of them name writes the line
// once. It does not repeat the caller's level test.
//
// Before a configuration is applied the system writes "%m" to standard output
// for every level from INFO up. A configuration that cannot be used is
// reported in one line on standard error with the reason, and the logging
// stays as it was.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qx/logging.h"
#include "runtime/kernel/kernel_parts.h"

// The message that formatByCode and formatText make and logMessage consumes.
struct QxLogMessage {
    std::u16string text;
};

namespace qxrt {

class LogSink;

// The level by which isEnabledFor decides when no logger on the way to the root has a level.
inline constexpr std::int32_t kDefaultLogLevel = kLevelInfo;

// A configuration that could not be used (configure, configureLoggingFromFile).
// Both have already reported why on standard error; callers need not.
inline constexpr StatusCode kLogConfigRejected = 0x803FC0A4;

// What the logging system needs from the rest of the kernel, replaceable so
// that it can be tested alone.
struct LoggingServices {
    // The text of a code with its arguments (formatByCode).
    std::function<StatusCode(std::int64_t code, va_list args, std::u16string& out)> formatCode;
    // A literal format with its arguments (formatText).
    std::function<StatusCode(std::u16string_view format, va_list args, std::u16string& out)> formatText;
    // Drains what modules recorded in a task context (flushMessages).
    std::function<std::vector<RecordedStatus>(QxContext* context)> takeRecorded;
    LogSink* console = nullptr;      // null: standard output
    LogSink* diagnostics = nullptr;  // null: standard error, for configuration reports
    std::string codeset;             // of the output; empty: the session's
};

// The services of the kernel: formatCodeText, formatToString, takeRecordedStatuses.
LoggingServices kernelLoggingServices(QxKernel* kernel);

QxLoggingSystem* createLoggingSystemWith(LoggingServices services);

// The level with which flushMessages writes a recorded status: ERROR for a
// severity of 4 and above, WARN for 3, INFO below.
std::int32_t levelOfSeverity(std::int64_t severity);

}  // namespace qxrt
