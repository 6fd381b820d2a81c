// The QxDirListing of one directory: "." first, then its entries by name.
#pragma once

#include <string>

#include "qx/fileio.h"

namespace qxfile {

// A listing, or null with *status set: kEmptyDirectory (not recorded) for a
// directory without entries, another status (recorded) when it cannot be read.
QxDirListing* openListing(QxContext* context, const std::string& directory, std::int64_t* entryCount,
                          StatusCode* status);

}  // namespace qxfile
