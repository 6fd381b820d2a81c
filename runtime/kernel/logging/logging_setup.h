// A configuration document made real: its appenders built, its level names
// and appender references resolved. Everything that can be wrong with a
// configuration shows here, before the logging system changes anything.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/kernel/logging/log_config.h"
#include "runtime/kernel/logging/logging_appender.h"

namespace qxrt {

struct LoggerSetting {
    bool isRoot = false;
    std::u16string name;
    std::optional<std::int32_t> level;
    std::vector<Appender*> appenders;
};

struct LoggingSetup {
    std::vector<std::unique_ptr<Appender>> appenders;
    std::vector<LoggerSetting> loggers;
};

// Appender classes: ConsoleAppender writes to the console sink, FileAppender
// to its FileName (Append true by default). Layout: PatternLayout with its
// ConversionPattern ("%m" when none is given). Filters: LevelMatchFilter
// (LevelToMatch, AcceptOnMatch true by default), LevelRangeFilter (LevelMin,
// LevelMax, AcceptOnMatch false by default), DenyAllFilter. Parameter names
// and class names are compared ignoring case. nullopt and the reason for an
// unknown class, level or boolean, a missing FileName, two appenders of one
// name, a reference to an appender that is not defined, a pattern that does
// not compile or a log file that cannot be opened. A log file that later
// cannot be written says so once to the diagnostics.
std::optional<LoggingSetup> buildLoggingSetup(const LogConfigDocument& document, LogSink& console,
                                              LogSink& diagnostics, std::string& error);

// The appender of a logging system that nobody configured: "%m" to the
// console for every level from INFO up.
std::unique_ptr<Appender> makeUnconfiguredAppender(LogSink& console);

}  // namespace qxrt
