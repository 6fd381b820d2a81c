// Operations on files and whole trees, in the system's form of the paths. Each
// failure is recorded in the context with the path it concerns.
#pragma once

#include <string>

#include "qx/fileio.h"

namespace qxfile {

// 0 when the path names anything (a dangling link too); kFileNotFound, not
// recorded, when nothing is there.
StatusCode checkPathExists(QxContext* context, const std::string& path);

StatusCode makeDirectory(QxContext* context, const std::string& path);

// One entry (an empty directory included), or with tree everything below.
// A tree delete goes on past a failure and reports the first.
StatusCode deleteEntry(QxContext* context, const std::string& path, bool tree);

// Copies a file, link or directory tree to a destination that must not exist;
// on failure everything made so far is removed again.
StatusCode copyEntry(QxContext* context, const std::string& source, const std::string& destination);

}  // namespace qxfile
