// Reading an option file, and which file is read: the one that -GRIDCONFIG
// names on the command line, else "ZELJIXO.CFG", else "zeljixo.cfg" in the
// current directory.
//
// Only regular files are read (a FIFO or a device would hold the start up or
// never end). A default file is found in the current directory, which users
// share (the work directory is shared by design), so it must also be the
// user's own (or root's) and writable by nobody else: its -QXPATH decides
// where the kernel is loaded from. One that is not is ignored as if it were
// absent, with one line on standard error naming it and why. A file named
// with -GRIDCONFIG is the user's own choice and is read whoever owns it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qxext/src/option_tokenizer.h"

namespace zeljixo {

enum class OptionFileState {
    taken,       // read to its end; the words hold what it gives
    notOpened,   // it does not exist or cannot be opened
    unreadable,  // it opened, but is no regular file or reading it failed
    refused,     // a word or the number of entries is beyond the limits
    untrusted,   // a default file that is not the user's own, or not a regular file
};

struct OptionFileReading {
    OptionFileState state;
    OptionFileWords words;
    std::string why;  // untrusted: the reason, as the notice gives it

    static OptionFileReading refused() { return {OptionFileState::refused, {}, {}}; }
};

// Which file it is: the default files must be trusted.
enum class OptionFileOrigin { named, byDefault };

// Opens the file in text mode and reads it byte by byte.
OptionFileReading readOptionFile(const char* name, OptionFileOrigin origin);
// The same for a file's content held in memory.
OptionFileReading readOptionText(std::string_view content);

// Reads a file by name; tests and the fuzz target read from memory instead.
using OptionFileReader = std::function<OptionFileReading(const char* name, OptionFileOrigin origin)>;

// The option file chosen for a command line and what it gives. When a file is
// named but no word follows -GRIDCONFIG, or when the file chosen cannot be
// taken, the result says so (optionFileError) and holds no words; without any
// option file at all the words are empty.
struct ChosenOptionFile {
    bool optionFileError = false;
    OptionFileWords words;
    // One line for each default file that was ignored, for standard error.
    std::vector<std::string> notices;
};

// words: the command-line words after the program name.
ChosenOptionFile chooseAndReadOptionFile(std::span<char* const> words,
                                         const OptionFileReader& read);

}  // namespace zeljixo
