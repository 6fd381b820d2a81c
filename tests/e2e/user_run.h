// The run of zeljixo as a user starts it in the tests: from a directory of
// its own that is also its home, with none of the kernel search's variables
// set and an English locale, so that only what a test sets decides.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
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

// Root may run the program as another user (nobody) through setpriv.
inline constexpr uid_t kNobody = 65534;
inline bool canRunAsAnotherUser() { return ::geteuid() == 0 && std::filesystem::exists("/usr/bin/setpriv"); }

// The program run with run's options as user, without the groups of root.
inline RunResult runAsUser(uid_t user, const std::filesystem::path& program, RunOptions run) {
    std::vector<std::string> words = {"--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
                                      "--clear-groups", program.string()};
    words.insert(words.end(), run.arguments.begin(), run.arguments.end());
    run.arguments = std::move(words);
    return runProgram("/usr/bin/setpriv", run);
}

}  // namespace zeljixo::test
