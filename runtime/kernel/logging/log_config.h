// The logging configuration document, as read from its XML text:
//
//   <configuration>                        (in any namespace prefix)
//     <appender name=".." class="ConsoleAppender|FileAppender">
//       <param name="FileName" value=".."/> <param name="Append" value="true"/>
//       <layout class="PatternLayout"> <param name="ConversionPattern" value=".."/> </layout>
//       <filter class="LevelMatchFilter|LevelRangeFilter|DenyAllFilter"> <param .../> </filter>
//     </appender>
//     <logger name=".."> <level value=".."/> <appender-ref ref=".."/> </logger>
//     <root> <level value=".."/> <appender-ref ref=".."/> </root>
//   </configuration>
//
// Elements that the format does not know are skipped with all they hold. This
// step checks the shape only; what the names mean is checked when the
// configuration is applied (logging_setup.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxrt {

struct ConfigParam {
    std::string name;
    std::string value;
};
using ConfigParams = std::vector<ConfigParam>;

// The value of the named parameter, its name compared ignoring case.
const std::string* findParam(const ConfigParams& params, std::string_view name);

struct FilterSpec {
    std::string className;
    ConfigParams params;
    long line = 0;
};

struct AppenderSpec {
    std::string name;
    std::string className;
    ConfigParams params;
    bool hasLayout = false;
    std::string layoutClass;  // empty: PatternLayout
    ConfigParams layoutParams;
    std::vector<FilterSpec> filters;
    long line = 0;
};

struct AppenderRef {
    std::string name;
    long line = 0;
};

struct LoggerSpec {
    bool isRoot = false;
    std::string name;
    std::optional<std::string> level;
    long levelLine = 0;
    std::vector<AppenderRef> appenderRefs;
    long line = 0;
};

struct LogConfigDocument {
    std::vector<AppenderSpec> appenders;
    std::vector<LoggerSpec> loggers;  // <logger> and <root> in document order
};

// nullopt and the reason ("mismatched tag at line 3") when the text is not
// well-formed XML or not a configuration document.
std::optional<LogConfigDocument> parseLogConfig(std::string_view xml, std::string& error);

// "TRACE" 2 to "FATAL" 7, the name's case ignored ("Warn", "INFO").
std::optional<std::int32_t> levelFromName(std::string_view name);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace qxrt
