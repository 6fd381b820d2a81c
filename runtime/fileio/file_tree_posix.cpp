#include "runtime/fileio/file_tree.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/fileio/directory_names.h"
#include "runtime/fileio/file_descriptor.h"
#include "runtime/fileio/file_status.h"
#include "runtime/fileio/path_text.h"
#include "runtime/fileio/system_calls.h"

namespace qxfile {
namespace {

StatusCode fail(QxContext* context, const std::string& path) {
    return recordSystemFailure(context, errno, widePath(path));
}

bool isTreeDirectory(const struct stat& info) { return S_ISDIR(info.st_mode); }

// The directory part of a path: the one that holds its name.
std::string parentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::string> resolved(const std::string& path) {
    char* real = systemCalls().realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string result(real);
    std::free(real);
    return result;
}

bool isInside(const std::string& inner, const std::string& outer) {
    if (inner == outer) return true;
    const std::string prefix = outer == "/" ? outer : outer + '/';
    return inner.compare(0, prefix.size(), prefix) == 0;
}

// Some file systems cannot sync a directory (or a file of theirs) and say so
// with EINVAL; there is nothing more to wait for on them.
bool synced(int fd) { return systemCalls().fsync(fd) == 0 || errno == EINVAL; }

bool syncDirectory(const std::string& path) {
    FileDescriptor directory(systemCalls().open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    return directory && synced(directory.get());
}

// One copy: it remembers what it made, so that a failure can take it back.
// Each file is synced before it is closed and each directory once its
// entries are in it; last the destination's own directory, which holds the
// copy's name. Only then is the copy done: the collection deletes the
// original right after it.
class TreeCopy {
public:
    explicit TreeCopy(QxContext* context) : context_(context) {}

    StatusCode run(const std::string& source, const std::string& destination) {
        StatusCode status = copy(source, destination);
        if (status == 0 && !syncDirectory(parentOf(destination))) status = fail(context_, parentOf(destination));
        if (status != 0) removeWhatWasMade();
        return status;
    }

private:
    StatusCode copy(const std::string& source, const std::string& destination) {
        struct stat info {};
        if (systemCalls().lstat(source.c_str(), &info) != 0) return fail(context_, source);
        if (S_ISLNK(info.st_mode)) return copyLink(source, destination);
        if (isTreeDirectory(info)) return copyDirectory(source, destination, info.st_mode);
        if (S_ISREG(info.st_mode)) return copyFile(source, destination, info.st_mode);
        errno = EINVAL;  // a device, pipe or socket has no content to copy
        return fail(context_, source);
    }

    StatusCode copyFile(const std::string& source, const std::string& destination, mode_t mode) {
        FileDescriptor in(systemCalls().open(source.c_str(), O_RDONLY | O_CLOEXEC, 0));
        if (!in) return fail(context_, source);
        FileDescriptor out(systemCalls().open(destination.c_str(),
                                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777));
        if (!out) return fail(context_, destination);
        made_.emplace_back(destination, false);
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = systemCalls().read(in.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return fail(context_, source);
            if (got == 0) break;
            if (!writeAll(out.get(), {buffer, static_cast<std::size_t>(got)})) {
                return fail(context_, destination);
            }
        }
        // A full disk may show only when the data is written back.
        if (!synced(out.get()) || !out.close()) return fail(context_, destination);
        return 0;
    }

    StatusCode copyDirectory(const std::string& source, const std::string& destination, mode_t mode) {
        // The owner keeps full rights on the copy, so that it can be filled
        // (and removed) even when the source directory is read-only.
        if (systemCalls().mkdir(destination.c_str(), (mode & 07777) | S_IRWXU) != 0) {
            return fail(context_, destination);
        }
        made_.emplace_back(destination, true);
        const auto names = readNames(source);
        if (!names) return fail(context_, source);
        for (const std::string& name : *names) {
            const StatusCode status = copy(joinNative(source, name), joinNative(destination, name));
            if (status != 0) return status;
        }
        return syncDirectory(destination) ? 0 : fail(context_, destination);
    }

    StatusCode copyLink(const std::string& source, const std::string& destination) {
        std::string target(4096, '\0');
        const ssize_t length = systemCalls().readlink(source.c_str(), target.data(), target.size());
        if (length < 0) return fail(context_, source);
        target.resize(static_cast<std::size_t>(length));
        if (systemCalls().symlink(target.c_str(), destination.c_str()) != 0) {
            return fail(context_, destination);
        }
        made_.emplace_back(destination, false);
        return 0;
    }

    // Children were made after their directory, so the reverse order empties
    // each directory before it goes.
    void removeWhatWasMade() {
        for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
            if (made->second) {
                systemCalls().rmdir(made->first.c_str());
            } else {
                systemCalls().unlink(made->first.c_str());
            }
        }
        made_.clear();
    }

    QxContext* context_;
    std::vector<std::pair<std::string, bool>> made_;  // path, is a directory
};

StatusCode deleteTree(QxContext* context, const std::string& path) {
    struct stat info {};
    if (systemCalls().lstat(path.c_str(), &info) != 0) return fail(context, path);
    if (!isTreeDirectory(info)) {
        return systemCalls().unlink(path.c_str()) == 0 ? 0 : fail(context, path);
    }
    const auto names = readNames(path);
    if (!names) return fail(context, path);
    StatusCode first = 0;
    for (const std::string& name : *names) {
        const StatusCode status = deleteTree(context, joinNative(path, name));
        if (first == 0) first = status;
    }
    if (systemCalls().rmdir(path.c_str()) != 0 && first == 0) first = fail(context, path);
    return first;
}

}  // namespace

StatusCode checkPathExists(QxContext* context, const std::string& path) {
    struct stat info {};
    if (systemCalls().lstat(path.c_str(), &info) == 0) return 0;
    if (errno == ENOENT || errno == ENOTDIR) return qx::kFileNotFound;
    return fail(context, path);
}

StatusCode makeDirectory(QxContext* context, const std::string& path) {
    return systemCalls().mkdir(path.c_str(), 0777) == 0 ? 0 : fail(context, path);
}

StatusCode deleteEntry(QxContext* context, const std::string& path, bool tree) {
    if (tree) return deleteTree(context, path);
    struct stat info {};
    if (systemCalls().lstat(path.c_str(), &info) != 0) return fail(context, path);
    const int result = isTreeDirectory(info) ? systemCalls().rmdir(path.c_str())
                                             : systemCalls().unlink(path.c_str());
    return result == 0 ? 0 : fail(context, path);
}

StatusCode copyEntry(QxContext* context, const std::string& source, const std::string& destination) {
    // Copying a directory into itself would chase its own copy for ever.
    const auto sourceReal = resolved(source);
    const auto targetParent = resolved(parentOf(destination));
    if (sourceReal && targetParent && isInside(*targetParent, *sourceReal)) {
        struct stat info {};
        if (systemCalls().lstat(source.c_str(), &info) == 0 && isTreeDirectory(info)) {
            return recordFailure(context, qx::kFileCopyIntoItself, widePath(source), widePath(destination));
        }
    }
    // A destination whose directory is missing names that directory: the
    // destination itself is meant not to exist yet.
    if (!targetParent) {
        struct stat info {};
        const std::string parent = parentOf(destination);
        if (systemCalls().lstat(parent.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
            return recordFailure(context, qx::kFileNotFound, widePath(parent));
    }
    return TreeCopy(context).run(source, destination);
}

}  // namespace qxfile
