// Staging on POSIX: local copies by the runner, or scp where it is installed.
#include "runtime/grid/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "runtime/grid/child_process.h"
#include "runtime/grid/state_file.h"

namespace qxgrid {
namespace {

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The program's path as execvp would find it, or empty.
std::string findInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view directories = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!directories.empty()) {
        const std::size_t colon = directories.find(':');
        std::string directory(directories.substr(0, colon));
        directories.remove_prefix(colon == std::string_view::npos ? directories.size() : colon + 1);
        // An empty entry, such as the middle one of "/a::/b", stands for the current directory.
        if (directory.empty()) directory = ".";
        std::string candidate = std::move(directory);
        candidate += '/';
        candidate += program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + errnoText(errno);
}

// Makes room for a file or link at path: what is there goes unless it is a
// directory (which a file must not replace).
std::string clearForFile(const std::string& path) {
    struct stat info {};
    // lstat looks at a link itself, so a link to a directory is unlinked here and not taken for a
    // directory. Nothing at the path is already success.
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? std::string() : failure("cannot inspect", path);
    if (S_ISDIR(info.st_mode)) return path + " is a directory";
    return unlink(path.c_str()) == 0 ? std::string() : failure("cannot replace", path);
}

std::string copyBytes(int in, int out, const std::string& from, const std::string& to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failure("cannot read", from);
        if (got == 0) return {};
        // write may take less than it was given. After a read of 65536 bytes and a write of 40000,
        // the next round writes the remaining 25536 from offset 40000. An interrupted call is
        // repeated without moving on.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) return failure("cannot write", to);
            done += written;
        }
    }
}

std::string copyFileLocally(const std::string& from, const std::string& to, mode_t mode) {
    // copyFile has already inspected the source; O_NOFOLLOW makes the open fail if a link has
    // taken its place since.
    const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return failure("cannot open", from);
    // O_EXCL relies on clearForFile having emptied the path, and fails if something has appeared
    // there again. The mask drops the file type bits, so 0100644 becomes 0644, from which the
    // umask may still take bits.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        close(in);
        return failure("cannot create", to);
    }
    std::string error = copyBytes(in, out, from, to);
    close(in);
    // Some file systems report a failed write only at close, so its result counts too, unless an
    // earlier error is already held.
    if (close(out) != 0 && error.empty()) error = failure("cannot write", to);
    return error;
}

// Copies the link's text unchanged, so a relative link is resolved from its new place and a
// dangling one can be copied as well.
std::string copyLink(const std::string& from, const std::string& to) {
    std::string target(4096, '\0');
    const ssize_t length = readlink(from.c_str(), target.data(), target.size());
    if (length < 0) return failure("cannot read the link", from);
    // readlink writes no terminator and returns the length, which cuts the buffer down to the
    // target's text.
    target.resize(static_cast<std::size_t>(length));
    if (std::string error = clearForFile(to); !error.empty()) return error;
    return symlink(target.c_str(), to.c_str()) == 0 ? std::string() : failure("cannot make the link", to);
}

}  // namespace

Stager::Stager(std::string_view stageCommand) {
    // The name matches in any case. An empty commandPath_, for another command or when scp is not
    // found, makes copyFile copy locally.
    if (lowerCase(stageCommand) == "scp") commandPath_ = findInPath("scp");
}

std::string Stager::copyFile(const std::string& from, const std::string& to) const {
    struct stat info {};
    if (lstat(from.c_str(), &info) != 0) return failure("cannot inspect", from);
    // Clearing the target first also serves scp, which would otherwise write through a link left
    // there.
    if (std::string error = clearForFile(to); !error.empty()) return error;
    if (commandPath_.empty()) return copyFileLocally(from, to, info.st_mode);
    // Both paths are absolute: scp reads a name with a colon before its
    // first '/' as host:path.
    std::string error;
    // "--" ends the options, and -p keeps the source's times and mode. A negative status means
    // there is no exit status to report, only the text in error.
    const int status = runToEnd({commandPath_, "-q", "-p", "--", from, to}, &error);
    if (status < 0) return error;
    if (status != 0) return commandPath_ + " could not copy " + from + " to " + to + " (status " +
                            std::to_string(status) + ")";
    return {};
}

// Decides by the entry's own type, as lstat does not follow links. Directories recurse through
// copyAll, which calls this again for each name inside.
std::string Stager::copyEntry(const std::string& from, const std::string& to) const {
    struct stat info {};
    if (lstat(from.c_str(), &info) != 0) return failure("cannot inspect", from);
    if (S_ISLNK(info.st_mode)) return copyLink(from, to);
    if (S_ISREG(info.st_mode)) return copyFile(from, to);
    if (!S_ISDIR(info.st_mode)) return {};  // a pipe or a socket has nothing to copy
    struct stat existing {};
    // A file or link in the way of a directory is removed. This includes a link to a directory,
    // through which the copy would otherwise land somewhere else.
    if (lstat(to.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode)) {
        if (std::string error = clearForFile(to); !error.empty()) return error;
    }
    // The owner's rights are added so that the runner can fill the directory: 0555 becomes 0755.
    // One that already exists is kept with its mode, and the entries are copied into it.
    if (mkdir(to.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0 && errno != EEXIST) {
        return failure("cannot make", to);
    }
    return copyAll(from, to);
}

bool syncFileSystemOf(const std::string& directory) {
    // syncfs accepts any descriptor on the file system, so opening the directory for reading is
    // enough.
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = syncfs(fd) == 0;
    close(fd);
    return synced;
}

}  // namespace qxgrid
