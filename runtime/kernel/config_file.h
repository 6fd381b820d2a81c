// Reading a configuration file that a user names (a logging configuration):
// it must be a regular file, it is opened without blocking, and it is read up
// to a limit, so that a FIFO, a device such as /dev/zero or a file that never
// ends can neither hold the program up nor use up its memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qxrt {

// A megabyte is far more than any configuration needs.
inline constexpr std::size_t kConfigurationFileLimit = 1024 * 1024;

// The whole text, or nullopt and the reason ("it is not a regular file").
std::optional<std::string> readConfigurationFile(const std::string& path, std::string& reason,
                                                 std::size_t limit = kConfigurationFileLimit);

}  // namespace qxrt
