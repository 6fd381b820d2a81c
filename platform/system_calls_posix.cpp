// The table of the real system calls behind the POSIX seam.
#include "platform/system_calls_posix.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zeljixo::platform {
namespace {

int openPath(const char* path, int flags) { return ::open(path, flags); }
int descriptorFlags(int descriptor) { return ::fcntl(descriptor, F_GETFD); }
int pollDescriptors(struct pollfd* descriptors, unsigned long count, int timeoutMs) {
    return ::poll(descriptors, static_cast<nfds_t>(count), timeoutMs);
}
int statPath(const char* path, struct stat* buffer) { return ::stat(path, buffer); }
int statDescriptor(int descriptor, struct stat* buffer) { return ::fstat(descriptor, buffer); }

bool userName(uid_t user, char* buffer, std::size_t size) {
    std::array<char, 4096> scratch{};
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, scratch.data(), scratch.size(), &found) != 0 || !found ||
        !found->pw_name) {
        return false;
    }
    const std::size_t length = std::strlen(found->pw_name);
    if (length + 1 > size) return false;
    std::memcpy(buffer, found->pw_name, length + 1);
    return true;
}

// A write to a pipe or socket whose reader is gone fails with EPIPE, as it
// does on Windows, instead of ending the process by SIGPIPE: a start that
// fails must still exit with its own status when its standard error is a
// closed pipe. The signal is blocked for the write, and one that the write
// raised is taken off this thread before the old mask comes back.
ssize_t writeWithoutSigpipe(int descriptor, const void* buffer, std::size_t bytes) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    if (::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous) != 0) return ::write(descriptor, buffer, bytes);

    const ssize_t written = ::write(descriptor, buffer, bytes);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !wasPending) {
        const struct timespec noWait {};
        while (::sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return written;
}

void syslogLine(int priority, const char* line) { ::syslog(priority, "%s", line); }

constexpr SystemCalls kRealCalls = {
    .dlopen = ::dlopen,
    .dlsym = ::dlsym,
    .dlclose = ::dlclose,
    .dlerror = ::dlerror,
    .dlinfo = ::dlinfo,
    .stat = statPath,
    .fstat = statDescriptor,
    .checkLibraryImage = checkLibraryImage,
    .malloc = ::malloc,
    .free = ::free,
    .getenv = ::getenv,
    .setenv = ::setenv,
    .unsetenv = ::unsetenv,
    .readlink = ::readlink,
    .open = openPath,
    .close = ::close,
    .read = ::read,
    .write = writeWithoutSigpipe,
    .descriptorFlags = descriptorFlags,
    .poll = pollDescriptors,
    .tcgetattr = ::tcgetattr,
    .tcsetattr = ::tcsetattr,
    .geteuid = ::geteuid,
    .userName = userName,
    .openlog = ::openlog,
    .syslogLine = syslogLine,
    .closelog = ::closelog,
};

SystemCalls liveCalls = kRealCalls;

}  // namespace

SystemCalls& systemCalls() { return liveCalls; }
const SystemCalls& realSystemCalls() { return kRealCalls; }

}  // namespace zeljixo::platform
