// The process's environment as the kernel reads it. On Windows that is the
// process environment block, which the start-up code writes with
// SetEnvironmentVariable, not the C runtime's copy of it taken at start.
#pragma once

#include <optional>
#include <string>

namespace qxrt {

// The value of a variable (UTF-8 on Windows); nullopt when it is not set.
std::optional<std::string> environmentValue(const char* name);

// A value that is set and not empty.
inline bool hasValue(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace qxrt
