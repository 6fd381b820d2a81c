// The run of zeljixo as a user starts it in the tests: from a directory of
// its own that is also its home, with none of the kernel search's variables
// set and an English locale, so that only what a test sets decides.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/temp_dir.h"

namespace zeljixo::test {

inline RunOptions userRun(const TempDir& directory, const std::vector<std::string>& arguments,
                          const std::string& lang = "C.UTF-8") {
    RunOptions run;
    run.arguments = arguments;
    run.programName = "zeljixo";
    run.workingDirectory = directory.path();
    for (const char* name : {"QXMK", "QXPATH", "QXDEBUG", "QX_RTRACE_ON", "LC_ALL", "LC_MESSAGES", "LC_CTYPE"})
        run.environment[name] = std::nullopt;
    run.environment["LANG"] = lang;
    run.environment["HOME"] = directory.path().string();
    run.timeout = std::chrono::seconds(30);
    return run;
}

}  // namespace zeljixo::test
