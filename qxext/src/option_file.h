// Reading an option file, and which file is read: the one that -GRIDCONFIG
// names on the command line, else "ZELJIXO.CFG", else "zeljixo.cfg" in the
// current directory.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "qxext/src/option_tokenizer.h"

namespace zeljixo {

enum class OptionFileState {
    taken,       // read to its end; the words hold what it gives
    notOpened,   // it does not exist or cannot be opened
    unreadable,  // it opened, but reading it failed (e.g. it is a directory)
    refused,     // a word or the number of entries is beyond the limits
};

struct OptionFileReading {
    OptionFileState state;
    OptionFileWords words;
};

// Opens the named file in text mode and reads it byte by byte.
OptionFileReading readOptionFile(const char* name);
// The same for a file's content held in memory.
OptionFileReading readOptionText(std::string_view content);

// Reads a file by name; tests and the fuzz target read from memory instead.
using OptionFileReader = std::function<OptionFileReading(const char* name)>;

// The option file chosen for a command line and what it gives. When a file is
// named but no word follows -GRIDCONFIG, or when the file chosen cannot be
// taken, the result says so (optionFileError) and holds no words; without any
// option file at all the words are empty.
struct ChosenOptionFile {
    bool optionFileError = false;
    OptionFileWords words;
};

// words: the command-line words after the program name.
ChosenOptionFile chooseAndReadOptionFile(std::span<char* const> words,
                                         const OptionFileReader& read);

}  // namespace zeljixo
