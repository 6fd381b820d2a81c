/*
 * Runs a helper program in a forked child and waits for its end. Ignored signals and the signal
 * mask survive exec, so the child calls resetSignalsForChild first; otherwise the new program
 * would inherit the runner's settings.
 */
#include "runtime/grid/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>

#include "runtime/grid/state_file.h"

namespace qxgrid {

void resetSignalsForChild() {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT, SIGCHLD}) sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // The actions are reset before this, so a signal let through here meets the default action.
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

int runToEnd(const std::vector<std::string>& argv, std::string* error) {
    std::vector<char*> words;
    // The pointers are built before the fork, so the child need not allocate; they lead into argv,
    // whose strings exec does not change.
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        *error = "cannot fork: " + errnoText(errno);
        return -1;
    }
    if (child == 0) {
        resetSignalsForChild();
        // Keeps the helper from consuming the runner's own input.
        const int input = open("/dev/null", O_RDONLY);
        if (input >= 0) dup2(input, 0);
        execvp(words[0], words.data());
        // Reached only when exec fails; _exit skips the exit handlers and stdio buffers that the
        // fork copied from the runner.
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            *error = "cannot wait for " + argv[0] + ": " + errnoText(errno);
            return -1;
        }
    }
    // Without WUNTRACED a child reported by waitpid has either exited or been ended by a signal.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    *error = argv[0] + " was ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
}

}  // namespace qxgrid
