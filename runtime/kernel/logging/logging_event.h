// One log line on its way from a logger to the appenders.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace qxrt {

// The order of the value map's keys: by length, then by their bytes. Keys
// are only ever looked up, never listed in order, and keys that share a
// long prefix (all of a job's begin with the logger's name) are told apart
// by one comparison of their lengths or one memcmp.
struct ValueKeyOrder {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const {
        if (a.size() != b.size()) return a.size() < b.size();
        return std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) < 0;
    }
};

// The value map's contents, shown by layouts through %X{key}.
using LogValues = std::map<std::u16string, std::u16string, ValueKeyOrder>;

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
