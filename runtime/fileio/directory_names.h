// The names in a directory, on their own: the grid module builds this part of
// the file module into itself for its Windows listings.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qxfile {

// The names in a directory, without "." and "..", in ascending byte order;
// nothing, with the system's error set (errno, GetLastError), when it cannot
// be read.
std::optional<std::vector<std::string>> readNames(const std::string& directory);

}  // namespace qxfile
