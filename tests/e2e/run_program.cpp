/*
 * Spawns a program in a process group of its own, with three pipes as its standard descriptors,
 * and turns its run into a RunResult. Control goes from runProgram through spawn, which builds the
 * child's descriptors, environment and words, to exchange, a poll loop that feeds the input and
 * gathers both outputs until both end or the deadline passes. On a timeout the whole group is
 * killed, and then waitpid tells how the program ended. The Pipe objects are shared by these
 * steps, and a descriptor of -1 in them marks an end already closed.
 */
#include "tests/e2e/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <cerrno>
#include <mutex>
#include <sstream>
#include <system_error>

extern char** environ;

namespace zeljixo::test {
namespace {

// Reads errno at the moment of the call, so nothing that may change errno can come between the
// failed call and this one.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Both ends close with the object.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps the pipe's own descriptors out of the child; the copies that dup2
        // makes there stay open. Otherwise the child would hold the write end of its own input and
        // never see that input end.
        if (::pipe2(ends_, O_CLOEXEC) != 0) fail("pipe2");
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    void closeRead() { closeEnd(0); }
    void closeWrite() { closeEnd(1); }

private:
    void closeEnd(int which) {
        if (ends_[which] >= 0) ::close(ends_[which]);
        // The -1 makes a second close harmless, so the destructor can follow an explicit close,
        // and it lets exchange leave the end out of its poll.
        ends_[which] = -1;
    }
    int ends_[2] = {-1, -1};
};

// The child's environment: this process's (unless clean) with the changes.
std::vector<std::string> environmentFor(const RunOptions& options) {
    // Keyed by name, so an option replaces an inherited variable instead of adding a second entry.
    std::map<std::string, std::string> variables;
    if (!options.cleanEnvironment) {
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const auto equals = text.find('=');
            // Splits at the first equals sign: "A=b=c" gives the name A and the value "b=c". An
            // entry without one is dropped.
            if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : options.environment) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into the strings themselves, so the vector must outlive the spawn and stay
// unchanged after this call. The null at the end is how execve finds the end of argv and envp.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Writing to a program that has already ended must not end the test.
void ignoreBrokenPipes() {
    // The setting holds for the whole process. A write to a pipe without a reader then fails with
    // EPIPE, which exchange takes as the end of the input.
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// Frees both spawn objects on every way out of spawn, also when fail throws.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// The file actions run in the child in the order they are added: the pipes first, then the output
// file over descriptor 1, then the closes, so a descriptor listed as closed ends up closed
// whatever was put there before.
pid_t spawn(const std::filesystem::path& program, const RunOptions& options, Pipe& input,
            Pipe& output, Pipe& error) {
    SpawnSetup setup;
    ::posix_spawn_file_actions_adddup2(&setup.actions_, input.readEnd(), STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&setup.actions_, output.writeEnd(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&setup.actions_, error.writeEnd(), STDERR_FILENO);
    // Opened without O_CREAT, so the file must exist already. It takes the place of the pipe at
    // descriptor 1, and the collected standard output stays empty.
    if (!options.standardOutputFile.empty()) {
        ::posix_spawn_file_actions_addopen(&setup.actions_, STDOUT_FILENO, options.standardOutputFile.c_str(),
                                           O_WRONLY, 0);
    }
    for (const int descriptor : options.closedDescriptors) {
        ::posix_spawn_file_actions_addclose(&setup.actions_, descriptor);
    }
    if (!options.workingDirectory.empty()) {
        ::posix_spawn_file_actions_addchdir_np(&setup.actions_, options.workingDirectory.c_str());
    }
    // Its own process group, so that a timeout ends everything it started;
    // broken pipes end it as they would from a shell.
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so without this reset the child would inherit
    // what ignoreBrokenPipes set.
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&setup.attributes_, &defaults);
    ::posix_spawnattr_setpgroup(&setup.attributes_, 0);
    ::posix_spawnattr_setflags(&setup.attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words;
    words.push_back(options.programName.empty() ? program.string() : options.programName);
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment = environmentFor(options);
    std::vector<char*> argv = pointersTo(words);
    std::vector<char*> envp = pointersTo(environment);

    pid_t child = -1;
    const int failed = ::posix_spawn(&child, program.c_str(), &setup.actions_, &setup.attributes_,
                                     argv.data(), envp.data());
    if (failed != 0) {
        // posix_spawn returns its error number instead of setting errno, where fail looks for it.
        errno = failed;
        fail("posix_spawn");
    }
    return child;
}

// Feeds the input and drains both outputs until the program closes them or
// the time is up.
bool exchange(Pipe& input, Pipe& output, Pipe& error, const std::string& standardInput,
              std::chrono::steady_clock::time_point deadline, const std::string& interruptOnOutput, pid_t child, RunResult& result) {
    // Counts the input bytes already taken, so that each write goes on where the last one stopped.
    std::size_t written = 0;
    bool interruptedOnOutput = false;
    // With nothing to send, the program sees the end of its input at once.
    if (standardInput.empty()) input.closeWrite();
    for (;;) {
        // Rebuilt on each round from the ends still open. Waiting for both outputs together keeps
        // a program that fills one of them from stalling while only the other is read.
        std::array<pollfd, 3> wanted{};
        nfds_t count = 0;
        if (output.readEnd() >= 0) wanted[count++] = {output.readEnd(), POLLIN, 0};
        if (error.readEnd() >= 0) wanted[count++] = {error.readEnd(), POLLIN, 0};
        if (input.writeEnd() >= 0) wanted[count++] = {input.writeEnd(), POLLOUT, 0};
        // Input not yet written does not count: once both outputs have ended, nobody needs the
        // rest of it.
        if (output.readEnd() < 0 && error.readEnd() < 0) return true;

        // Measured anew from the fixed deadline, so neither interrupted polls nor steady output
        // stretch the timeout. Less than a millisecond left is cut to 0 and counts as over.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const int ready = ::poll(wanted.data(), count, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        for (nfds_t i = 0; i < count; ++i) {
            // An end may report a hang-up or an error that was not asked for; the read or write
            // below then finds it out and closes the end.
            if (wanted[i].revents == 0) continue;
            const int fd = wanted[i].fd;
            if (fd == input.writeEnd()) {
                const ssize_t n = ::write(fd, standardInput.data() + written, standardInput.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                // Closes after the last byte, so the program sees the end of its input, or after a
                // failed write, which gives up the rest.
                if (n < 0 || written == standardInput.size()) input.closeWrite();
                continue;
            }
            std::array<char, 4096> chunk;
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n > 0) {
                (fd == output.readEnd() ? result.standardOutput : result.standardError)
                    .append(chunk.data(), static_cast<std::size_t>(n));
                // Searches all the output so far, so a text split between two reads is found too.
                // The flag keeps the signal to a single one.
                if (!interruptOnOutput.empty() && !interruptedOnOutput &&
                    result.standardOutput.find(interruptOnOutput) != std::string::npos) {
                    ::kill(-child, SIGINT);
                    interruptedOnOutput = true;
                }
            } else if (n == 0 || errno != EINTR) {
                (fd == output.readEnd() ? output : error).closeRead();
            }
        }
    }
}

}  // namespace

RunResult runProgram(const std::filesystem::path& program, const RunOptions& options) {
    ignoreBrokenPipes();
    Pipe input, output, error;
    const pid_t child = spawn(program, options, input, output, error);
    // The child's ends belong to the child now.
    input.closeRead();
    // While this process still held a write end, reading the output would never reach its end, and
    // exchange would run into the timeout every time.
    output.closeWrite();
    error.closeWrite();

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    if (!exchange(input, output, error, options.standardInput, deadline, options.interruptOnOutput, child, result)) {
        result.timedOut = true;
        ::kill(-child, SIGKILL);
    }
    int status = 0;
    // Also needed after the kill: it reaps the child and gets its status. A signal to this process
    // may interrupt the wait, which then starts again.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) fail("waitpid");
    }
    // One of the two applies: after an exit the signal stays 0, and after a signal the exit status
    // stays -1.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

std::string describe(const RunResult& result) {
    std::ostringstream text;
    text << "exit status " << result.exitStatus;
    if (result.signal) text << ", signal " << result.signal;
    if (result.timedOut) text << ", timed out";
    text << "\n--- standard output ---\n" << result.standardOutput
         << "\n--- standard error ---\n" << result.standardError;
    return text.str();
}

}  // namespace zeljixo::test
