// One log line on its way from a logger to the appenders.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace qxrt {

// The value map's contents, shown by layouts through %X{key}.
using LogValues = std::map<std::u16string, std::u16string, std::less<>>;

struct LogTime {
    std::int64_t unixSeconds;
    int nanos;
};
LogTime logTimeNow();

struct LogEvent {
    std::int32_t level;
    std::u16string_view loggerName;
    std::u16string_view message;
    const LogValues* values;  // never null
    LogTime time;
};

}  // namespace qxrt
