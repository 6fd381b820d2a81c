// Whose a path is: the service refuses to work in a directory of the shared
// work tree that someone else controls.
#pragma once

#include <string>
#include <string_view>

#include "qx/fileio.h"

namespace qxfile {

// 0 when the entry at path (not followed) belongs to this process's user or
// to root; kFileNotOwned recorded with the caller's path when it does not;
// kFileNotFound, not recorded, when there is no entry.
StatusCode checkOwnedByCaller(QxContext* context, const std::string& path,
                              std::u16string_view shownPath);

}  // namespace qxfile
