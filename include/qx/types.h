// Basic types shared by the program, the catalog libraries and the runtime.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// 32-bit result of every operation; 0 is success. Any other value is a
// message code of a catalog or a runtime status that the logger can format.
using StatusCode = std::uint32_t;
using MessageCode = std::uint32_t;

// Counted UTF-16 text: not necessarily NUL-terminated.
struct WideText {
    const char16_t* text;
    std::int64_t length;
};
static_assert(sizeof(WideText) == 16);
static_assert(offsetof(WideText, length) == 8);

}  // extern "C"

namespace qx {

// Runtime statuses the program names.
inline constexpr StatusCode kOutOfMemory = 0x803FC002;
inline constexpr StatusCode kMissingObject = 0x803FC009;
inline constexpr StatusCode kConfigSupplied = 0x803FC064;
inline constexpr StatusCode kServiceUnavailable = 0x803FC0C0;
inline constexpr StatusCode kMessageAbsent = 0x803FC0DD;
inline constexpr StatusCode kCradleRunEnded = 0x807FC3C0;
// The cradle ran the program to its end, but the program reported a failure.
// It is not a failure of the start, so no start-up text goes with it.
inline constexpr StatusCode kCradleAppFailed = 0x807FC3C4;
inline constexpr StatusCode kDirectoryAbsent = 0x80BFE802;  // no arguments
inline constexpr StatusCode kEmptyDirectory = 0x80BFE826;
inline constexpr StatusCode kUnknownOption = 0x80BFC219;
inline constexpr StatusCode kArgvSetLine = 0x80BFC412;
inline constexpr StatusCode kArgvOptionLine = 0x80BFC411;
inline constexpr StatusCode kArgvValueLine = 0x807FC1D7;

// A message code holds the message number in its low 11 bits and the group
// above them; groups 91 and 92 are the two catalogs.
inline constexpr std::uint32_t kMessageNumberBits = 11;
inline constexpr std::uint32_t kMessageNumberMask = (1u << kMessageNumberBits) - 1;
inline constexpr MessageCode kGroup91Base = 0x82FFD800;
inline constexpr MessageCode kGroup92Base = 0x82FFE000;

constexpr MessageCode gridMessage(std::uint32_t number) { return kGroup91Base + number; }
constexpr MessageCode frontMessage(std::uint32_t number) { return kGroup92Base + number; }
constexpr std::uint32_t messageNumber(std::uint32_t code) { return code & kMessageNumberMask; }
constexpr std::uint32_t messageFamily(std::uint32_t code) { return code & ~kMessageNumberMask; }

}  // namespace qx
