// A whole file read into memory, by a UTF-8 path.
#pragma once

#include <optional>
#include <string>

namespace qxcradle {

// The file's bytes, or nullopt with the system's reason (whole_file_*.cpp).
std::optional<std::string> readWholeFile(const std::string& path, std::string& reason);

}  // namespace qxcradle
