// Every system call of the file module goes through one table, so that a test
// can swap an entry to make a disk full or a rename fail and put it back.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace qxfile {

struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t bytes);
    ssize_t (*write)(int fd, const void* data, size_t bytes);
    int (*close)(int fd);
    int (*mkdir)(const char* path, mode_t mode);
    int (*rmdir)(const char* path);
    int (*unlink)(const char* path);
    int (*lstat)(const char* path, struct stat* info);
    // The entry's times, birth time included where the file system keeps one.
    int (*statx)(int directoryFd, const char* path, int flags, unsigned mask, struct statx* info);
    DIR* (*opendir)(const char* path);
    // The next entries of an open directory, as the kernel packs them.
    ssize_t (*getdents64)(int directoryFd, void* buffer, size_t bytes);
    struct dirent* (*readdir)(DIR* directory);
    int (*closedir)(DIR* directory);
    ssize_t (*readlink)(const char* path, char* buffer, size_t capacity);
    int (*symlink)(const char* target, const char* path);
    char* (*realpath)(const char* path, char* resolved);
    int (*fsync)(int fd);
};

// The table in use; tests assign entries and restore the defaults.
SystemCalls& systemCalls();
const SystemCalls& defaultSystemCalls();

}  // namespace qxfile
