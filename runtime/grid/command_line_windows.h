// A program's words as one Windows command line, the way the C runtime's
// argument parser (and CommandLineToArgvW) reads them back. cmd.exe reads
// its command after /c in a way of its own: there a word that holds a blank
// or an operator of cmd.exe is quoted, the whole command is quoted once more
// (the outer quotes are the ones /s strips), and a word that cmd.exe would
// expand or end early (holding '"', '%' or a line end) is refused, so that
// no word of a job changes what the command does.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qxgrid {

// Nothing, with *error set, when a word cannot be passed safely.
std::optional<std::wstring> commandLineOf(const std::vector<std::string>& argv, std::string* error);

}  // namespace qxgrid
