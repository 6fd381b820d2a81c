/*
 * Handles the local grid's path checks, directory listing, marker files and shell scripts through
 * plain POSIX calls. Nothing is kept between calls except errno: lastErrorText words whatever the
 * last failing call left there, so it must be asked before another call changes it.
 * createPrivateDirectory and directoryProblem hand their reason back as text instead.
 * commandScriptText and shellCommandFor belong together, as /bin/sh reads the script as its
 * argument and the file needs neither a "#!" line nor execute permission.
 */
#include "runtime/grid/local_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/grid/state_file.h"
#include "runtime/grid/system_calls.h"

namespace qxgrid {

const std::string_view kCommandScriptName = "command.sh";

bool pathExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool isDirectoryPath(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

Creation createPrivateDirectory(const std::string& path, std::string* error) {
    if (systemCalls().mkdir(path.c_str(), 0700) == 0) return Creation::made;
    // EEXIST says only that the name is taken, by a file or a link as well as by a directory.
    if (errno == EEXIST) return Creation::existed;
    *error = errnoText(errno);
    return Creation::failed;
}

std::optional<std::vector<std::string>> namesInDirectory(const std::string& directory) {
    DIR* stream = opendir(directory.c_str());
    if (!stream) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(stream);
    // readdir promises no order; std::string compares as unsigned bytes, which gives the byte
    // order callers expect.
    std::sort(names.begin(), names.end());
    return names;
}

std::string directoryProblem(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return errnoText(errno);
    return S_ISDIR(info.st_mode) ? std::string() : "it is not a directory";
}

bool writeMarkerFile(const std::string& path) {
    // O_NOFOLLOW guards the last part of the path only; directories before it may be links.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool written = fd >= 0 && write(fd, " \n", 2) == 2;
    // close can report a write error that came late, so the marker counts as written only after
    // it.
    if (fd >= 0 && close(fd) != 0) written = false;
    return written;
}

bool appendToFile(const std::string& path, std::string_view text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

std::string commandScriptText(std::string_view command) { return std::string(command) + "\n"; }

std::vector<std::string> shellCommandFor(const std::string& script) { return {"/bin/sh", script}; }

std::vector<std::string> argumentsOf(int argc, char** argv) { return {argv, argv + argc}; }

std::string lastErrorText() { return errnoText(errno); }

}  // namespace qxgrid
