// A local job's file: what the node runner needs to run the job, written by
// the module into the job's state directory, readable by the user alone
// (mode 0600). The argument text can hold a command and its options, so it
// travels here and never on a command line that the process list shows.
//
// Format: one field after another, each "<key> <byte count>\n", the value's
// bytes and "\n", so that a value may hold any byte, line ends included.
// Unknown keys are passed over, so that an older runner reads a newer file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxgrid {

struct JobFile {
    std::string argumentText;  // UTF-8
    std::string batchCommand;  // empty: the program runs by itself
    std::vector<std::string> batchArguments;
    // The submitter's session codeset, in which the stage-in list is written.
    std::string codeset = "UTF-8";
    // The submitter's current directory, against which relative paths of the
    // argument text (a relative GRIDWORK) are read; empty when unknown.
    std::string submitDirectory;
    int terminationGraceMs = 5000;
    double forgetAfterSeconds = 7 * 24 * 3600.0;
};

std::string formatJobFile(const JobFile& job);
// Nothing, with the reason in *error, when the text is not a job file.
std::optional<JobFile> parseJobFile(std::string_view text, std::string* error);

}  // namespace qxgrid
