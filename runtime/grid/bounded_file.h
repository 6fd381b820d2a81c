// Reading a file that configures the runtime (the grid definition, a job's
// file, the stage-in list): it must be a regular file, and it is read only up
// to a limit. A FIFO or a device in its place is refused instead of hanging
// the reader or filling its memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qxgrid {

// A megabyte is ample for every such file.
inline constexpr std::size_t kConfigurationLimit = 1024 * 1024;

struct BoundedRead {
    std::optional<std::string> content;
    std::string error;  // why there is no content
};

BoundedRead readRegularFile(const std::string& path, std::size_t limit = kConfigurationLimit);

}  // namespace qxgrid
