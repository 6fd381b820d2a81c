// The program's options (ZELCOMMANDARG) split into words as a POSIX shell
// splits a command line, and nothing more: blanks separate words; single
// quotes keep everything up to the next one; in double quotes a backslash
// keeps only $ ` " \ and a line end; outside quotes a backslash keeps the
// next character, and a backslash before a line end joins the lines. Nothing
// is expanded and no shell runs, so an option value can hold a blank without
// anything in it becoming a command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxgrid {

struct ShellWords {
    std::optional<std::vector<std::string>> words;
    std::string error;  // an unterminated quote or a trailing backslash
};

ShellWords splitShellWords(std::string_view text);

}  // namespace qxgrid
