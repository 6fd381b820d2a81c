/*
 * Lists a directory through a stream opened, read and closed by way of the system-call table,
 * giving either the complete sorted names or nothing with errno set.
 */
#include "runtime/fileio/directory_names.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "runtime/fileio/system_calls.h"

namespace qxfile {

std::optional<std::vector<std::string>> readNames(const std::string& directory) {
    DIR* stream = systemCalls().opendir(directory.c_str());
    if (!stream) return std::nullopt;
    std::vector<std::string> names;
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on failure; errno, cleared first, tells which.
        errno = 0;
        const dirent* entry = systemCalls().readdir(stream);
        if (!entry) {
            error = errno;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    systemCalls().closedir(stream);
    if (error != 0) {
        // Put back because closedir may have changed errno.
        errno = error;
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qxfile
