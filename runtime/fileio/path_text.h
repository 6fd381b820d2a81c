// Paths as the program hands them (counted UTF-16, the system's separator
// between components) and as the module's code holds them (NUL-terminated
// UTF-8; the Windows calls get UTF-16 again).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qxfile {

// The separator the module puts between components: '/' on POSIX, '\' on
// Windows, where '/' separates too (path_separator_*.cpp).
extern const char16_t kSeparator;
bool isSeparator(char16_t unit);
// How many units of the path name its root: "/" on POSIX; "C:\", "C:" or
// "\" on Windows. 0 for a relative path.
std::size_t rootLengthOf(std::u16string_view path);

// A counted text of the caller; a null pointer or a negative length is empty.
std::u16string_view viewOf(const char16_t* text, std::int64_t length);

// The UTF-8 form of a path, or nothing when the path cannot name a file:
// empty, holding a NUL, or broken UTF-16 (a lone surrogate would otherwise
// turn silently into another name).
std::optional<std::string> nativePath(std::u16string_view path);

// The UTF-16 form of a name the system gave (invalid UTF-8 becomes U+FFFD).
std::u16string widePath(std::string_view native);

struct PathParts {
    std::u16string directory;  // without its trailing separator, except the root's
    std::u16string fileName;
    std::u16string baseName;
    std::u16string extension;  // without the dot
};

// Nothing when the path has no file name: empty, or ending in a separator.
std::optional<PathParts> splitPathText(std::u16string_view path);

std::u16string buildPathText(std::u16string_view directory, std::u16string_view name,
                             std::u16string_view extension);

// directory + separator + name, for walking a tree in the module's form.
std::string joinNative(std::string_view directory, std::string_view name);

}  // namespace qxfile
