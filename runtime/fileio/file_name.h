// Where a file name's extension begins. The file module's splitPath gives the
// job set-up the program's base name, from which it names the job's log
// ("<base name>.log"), and the node runner names the log it writes from the
// program's file name: both take the rule from here, so that the log the
// program shows is the one that holds the output.
#pragma once

#include <string_view>

namespace qxfile {

// The index of the dot that starts the extension: the name's last dot,
// unless that dot is its first unit (a hidden name such as ".profile") or its
// last (a name ending in a dot has no extension). npos when there is none.
template <typename Char>
constexpr std::size_t extensionDotOf(std::basic_string_view<Char> fileName) {
    const std::size_t dot = fileName.rfind(Char('.'));
    if (dot == std::basic_string_view<Char>::npos || dot == 0 || dot + 1 == fileName.size()) {
        return std::basic_string_view<Char>::npos;
    }
    return dot;
}

// The file name without its extension and the dot before it.
template <typename Char>
constexpr std::basic_string_view<Char> baseNameOf(std::basic_string_view<Char> fileName) {
    return fileName.substr(0, extensionDotOf(fileName));
}

// The extension without its dot; empty when there is none.
template <typename Char>
constexpr std::basic_string_view<Char> extensionOf(std::basic_string_view<Char> fileName) {
    const std::size_t dot = extensionDotOf(fileName);
    return dot == std::basic_string_view<Char>::npos ? std::basic_string_view<Char>{} : fileName.substr(dot + 1);
}

}  // namespace qxfile
