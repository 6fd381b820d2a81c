// The system calls of the POSIX seam, sent through one table that tests can
// change to make a call fail (a closed standard error, a heap that gives
// nothing, a loader that refuses). The seam calls nothing of the system
// except through this table.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/library_image.h"

struct pollfd;
struct termios;
struct stat;

namespace zeljixo::platform {

struct SystemCalls {
    void* (*dlopen)(const char* file, int mode);
    void* (*dlsym)(void* handle, const char* name);
    int (*dlclose)(void* handle);
    char* (*dlerror)();
    int (*dlinfo)(void* handle, int request, void* info);
    int (*stat)(const char* path, struct stat* buffer);
    int (*fstat)(int descriptor, struct stat* buffer);
    // Reads a library file's headers before it is loaded (library_image.h).
    LibraryImage (*checkLibraryImage)(const char* path);

    void* (*malloc)(std::size_t bytes);
    void (*free)(void* block);

    char* (*getenv)(const char* name);
    int (*setenv)(const char* name, const char* value, int overwrite);
    int (*unsetenv)(const char* name);

    ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
    // open of an existing file (no mode argument: the seam creates nothing).
    int (*open)(const char* path, int flags);
    int (*close)(int descriptor);
    ssize_t (*read)(int descriptor, void* buffer, std::size_t bytes);
    // A reader that is gone makes it fail with EPIPE; it never raises SIGPIPE.
    ssize_t (*write)(int descriptor, const void* buffer, std::size_t bytes);
    // fcntl(descriptor, F_GETFD): -1 when the descriptor is not open.
    int (*descriptorFlags)(int descriptor);
    int (*poll)(struct pollfd* descriptors, unsigned long count, int timeoutMs);
    int (*tcgetattr)(int descriptor, struct termios* settings);
    int (*tcsetattr)(int descriptor, int when, const struct termios* settings);

    uid_t (*geteuid)();
    // The login name of a user id into buffer; false when the system has none.
    bool (*userName)(uid_t user, char* buffer, std::size_t size);

    void (*openlog)(const char* ident, int option, int facility);
    // syslog of one finished line, without the variadic formatting.
    void (*syslogLine)(int priority, const char* line);
    void (*closelog)();
};

// The table in force; change its entries to inject faults.
SystemCalls& systemCalls();
// The table of the real calls.
const SystemCalls& realSystemCalls();

// Puts the real calls back when it goes out of scope.
class SystemCallsRestorer {
public:
    SystemCallsRestorer() = default;
    SystemCallsRestorer(const SystemCallsRestorer&) = delete;
    SystemCallsRestorer& operator=(const SystemCallsRestorer&) = delete;
    ~SystemCallsRestorer() { systemCalls() = realSystemCalls(); }
};

}  // namespace zeljixo::platform
