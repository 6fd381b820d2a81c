// The merged argument vector as a plan: which entries it holds and what it
// asks of QXPATH and the echo, worked out without touching the environment,
// the heap copies or the standard outputs, which follow once it is complete.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qxext/src/option_command_line.h"
#include "qxext/src/option_file.h"
#include "qxext/src/option_list.h"

namespace zeljixo {

// The marker that takes the place of an option file that was named but is
// missing or cannot be taken; the hosted main routine answers it.
inline constexpr const char* kOptionFileErrorMarker = "-GRIDOPTERR";

// The vector's room beyond the command line's own words: the file's entries
// and the empty value of a password option that ends the file.
inline constexpr std::size_t kOptionFileRoom = kMaxOptionFileEntries + 1;

struct MergePlan {
    std::vector<std::string> fileWords;  // the list's file entries point into these
    OptionList list;
    MergeSettings settings;
    std::vector<std::string> notices;  // lines for standard error: default files ignored
};

// Chooses and reads the option file, folds its duplicates and merges the
// command line (program name first; it must have one). nullopt when the
// entries do not fit into room.
std::optional<MergePlan> planMerge(std::span<char* const> commandLine, std::size_t room,
                                   const OptionFileReader& read);

}  // namespace zeljixo
