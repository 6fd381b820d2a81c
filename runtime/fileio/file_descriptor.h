// An open file descriptor that is closed, through the system-call table, when
// it goes out of scope.
#pragma once

#include <cerrno>
#include <string_view>
#include <utility>

#include "runtime/fileio/system_calls.h"

namespace qxfile {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }

    // False, with errno set, when the close reports a failure (data that
    // could not be written back); the descriptor is gone either way.
    bool close() {
        if (fd_ < 0) return true;
        const int fd = std::exchange(fd_, -1);
        return systemCalls().close(fd) == 0 || errno == EINTR;
    }

private:
    int fd_;
};

// Writes all of data, across short writes and interruptions.
inline bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = systemCalls().write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace qxfile
