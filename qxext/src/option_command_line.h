// Merging the command line onto the vector made from the option file: the
// command line overrides the file, and every option keeps the place of its
// first appearance and takes the value of its last.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "qxext/src/option_list.h"

namespace zeljixo {

// What the merge asks for besides the vector.
struct MergeSettings {
    std::optional<std::string> qxPath;  // the value QXPATH is to get, last one given
    bool echo = false;                  // echo the merged vector
};

// words: the command-line words after the program name. The vector takes
// them in place (they are not copied). False when the vector's room is used
// up; the list is then incomplete.
[[nodiscard]] bool mergeCommandLine(OptionList& list, std::span<char* const> words,
                                    MergeSettings& settings);

}  // namespace zeljixo
