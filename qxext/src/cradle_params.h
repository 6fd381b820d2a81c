// The record that describes the program to the cradle module.
#pragma once

#include "qx/cradle.h"

namespace zeljixo {

// The version and build date of the program, the same as its banner's.
inline constexpr std::uint64_t kVersionMajor = 9;
inline constexpr std::uint64_t kVersionMinor = 30;
inline constexpr std::uint64_t kBuildDate = 20110909;  // yyyymmdd
inline constexpr std::uint32_t kCradleFlags = 0x20000000;
inline constexpr std::uint32_t kCradleValue = 2;

// The record for an argument vector: zero-filled, then every field set.
CradleParams makeCradleParams(int argumentCount, char** argumentVector);

}  // namespace zeljixo
