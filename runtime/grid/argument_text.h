// The grid argument text that the submitting side hands to a job: items of
// the form KEYWORD:value separated by commas, e.g.
//   ZELBATCHZELPGM:report.sh,ZELWANTJOBINFO:1,"ZELBATCHWRKDIR:'/grid/me/ZELJIXO-...'"
// An item whose value may hold commas or quotes (the work directory, the
// command of a command job) is written as a double quote, the keyword, an
// apostrophe, the value, an apostrophe and a double quote. A value ends only
// where the next known keyword begins, so commas and quotes inside a command
// or inside the last item (the program's options) stay part of it; so does a
// keyword that lacks its colon.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxgrid {

// UTF-8 texts; an absent item leaves its field empty.
struct JobArguments {
    std::string program;       // ZELBATCHZELPGM: the program's file name in the work directory
    std::string command;       // ZELRUNCOMMAND: a command for the shell
    std::string resultsUser;   // ZELGETRESULTS: the retrieval job's user
    bool retrieval = false;    // ZELGETRESULTS was given
    std::string workDirectory; // ZELBATCHWRKDIR
    bool wantJobInfo = false;  // ZELWANTJOBINFO:1
    std::string restart;       // ZELCHKRESTART
    std::string daemonHost;    // ZELDAEMONHOST
    std::string stageCommand;  // ZELSTAGECMD
    std::string jobDirectory;  // ZELJOBDIR: the job directory's name
    std::string commandArguments;  // ZELCOMMANDARG
    bool forceClean = false;   // ZELFORCECLEAN:1

    bool staging() const { return !stageCommand.empty(); }
};

struct ArgumentParse {
    std::optional<JobArguments> arguments;
    std::string error;  // set when arguments is empty
};

// Reads the text; refuses a text without work directory, without exactly
// one of program, command and retrieval, or with a job directory
// (ZELJOBDIR, which the runner makes and deletes below its node root) that
// is not one plain name.
ArgumentParse parseArgumentText(std::string_view text);

// A name that stands for one entry of a directory: not empty, none of the
// system's separators (and on Windows no ':', which names a drive or a
// stream), no NUL, not "." or "..".
bool isSingleName(std::string_view name);
extern const std::string_view kNameBreakers;  // name_breakers_*.cpp

}  // namespace qxgrid
