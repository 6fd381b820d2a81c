// The argument vector that the kernel boots with, made from the option file
// and the command line before the kernel exists. The option file gives
// defaults and the command line overrides them: every option keeps the place
// of its first appearance and takes the value of its last. -QXPATH and
// -GRIDLIBPATH set the variable QXPATH instead of entering the vector,
// -GRIDCONFIG names the option file, -VERBOSE and -GENERIC echo the result on
// the standard output. A default option file that is ignored is named on the
// standard error.
#pragma once

#include <cstdio>
#include <optional>

#include "qxext/src/option_file.h"

namespace zeljixo {

struct MergedArguments {
    int count;
    char** vector;  // never freed
};

// nullopt when no merged vector can be made (no memory, or no program name):
// then no QXPATH is set, nothing is echoed, and the command line goes on
// unchanged.
std::optional<MergedArguments> mergeArguments(int argc, char** argv);

// The same with the option files read by read, the echo written to out and
// the notices to err.
std::optional<MergedArguments> mergeArguments(int argc, char** argv, const OptionFileReader& read,
                                              std::FILE* out, std::FILE* err);

}  // namespace zeljixo
