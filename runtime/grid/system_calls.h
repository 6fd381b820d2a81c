// Every system call that writes or reads the local grid's state goes through
// one table, so that a test can make a rename or a write fail and put the
// table back afterwards.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace qxgrid {

struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t bytes);
    ssize_t (*write)(int fd, const void* data, size_t bytes);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*mkdir)(const char* path, mode_t mode);
    int (*kill)(pid_t pid, int signal);
};

// The table in use; tests assign entries and restore the defaults.
SystemCalls& systemCalls();
const SystemCalls& defaultSystemCalls();

}  // namespace qxgrid
