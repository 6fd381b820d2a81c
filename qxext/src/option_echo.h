// The echo of the merged vector that -VERBOSE or -GENERIC ask for, printed
// before the kernel exists, so it shows even when the start fails later:
//
//   QXPATH=<value>
//   Resulting command arguments:
//   0:<entry 0>
//   ...
//   <empty line>
//
// The values of -METAPASS and -GRIDPASSWORD show as "********" (the word after
// either, whatever it holds, and a password written as "-METAPASS=..."); the
// other entries show with their control characters escaped.
#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace zeljixo {

inline constexpr const char* kHiddenValue = "********";

void echoArguments(std::FILE* out, const std::string& qxPath, std::span<char* const> vector);

}  // namespace zeljixo
