// The variable QXPATH, as the merge sets it and the echo shows it.
#pragma once

#include <cstddef>
#include <string>

namespace zeljixo {

inline constexpr std::size_t kEchoValueBufferSize = 2048;

void setQxPath(const std::string& value);

// The value as the echo shows it: read into a buffer of 2048 bytes that is
// emptied first, so a variable that is not set, or does not fit with its
// terminator, shows empty.
std::string qxPathForEcho();

}  // namespace zeljixo
