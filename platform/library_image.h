// Whether a library file holds everything that the loader maps from it. The
// loader maps a library's segments straight from the file, so a file cut short
// (a full disk, a partial install) ends the process with SIGBUS inside the
// load; the check refuses such a file before anything is mapped. The kernel
// uses it for the modules and catalogs it loads, the start-up code for the
// kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zeljixo::platform {

enum class LibraryImage {
    whole,     // every segment and the header table lie within the file
    cutShort,  // something declared ends beyond the file's end
    unknown,   // not a library of this machine, or not readable: the loader says why
};

// The reason given for a file that is cut short.
inline constexpr std::string_view kCutShortReason = "the file ends before the segments it declares";

// How much of a file's beginning the judgement reads.
inline constexpr std::size_t kImageHeadBytes = 4096;

// head: the file's first bytes (up to kImageHeadBytes); fileSize: its size.
LibraryImage judgeLibraryImage(std::span<const std::byte> head, std::uint64_t fileSize);

// Reads the file at path and judges it.
LibraryImage checkLibraryImage(const char* path);

}  // namespace zeljixo::platform
