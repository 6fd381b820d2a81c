/*
 * Judges a path by the owner of its own entry, read with lstat, so a link counts by the link's
 * owner and not by its target's.
 */
#include "runtime/fileio/owner_check.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/fileio/file_status.h"
#include "runtime/fileio/system_calls.h"

namespace qxfile {

StatusCode checkOwnedByCaller(QxContext* context, const std::string& path,
                              std::u16string_view shownPath) {
    struct stat info {};
    if (systemCalls().lstat(path.c_str(), &info) != 0) {
        // ENOTDIR means that a component above is no directory, so there is no entry either.
        if (errno == ENOENT || errno == ENOTDIR) return qx::kFileNotFound;
        return recordSystemFailure(context, errno, shownPath);
    }
    if (info.st_uid == ::geteuid() || info.st_uid == 0) return 0;
    return recordFailure(context, qx::kFileNotOwned, shownPath);
}

}  // namespace qxfile
