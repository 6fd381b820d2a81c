// What a listing reports of one entry: kind, size and the two times.
#pragma once

#include <optional>
#include <string>

#include "qx/fileio.h"

namespace qxfile {

struct EntryFacts {
    std::int32_t kind = kDirEntryOther;
    std::uint64_t size = 0;
    double fallbackTime = 0.0;    // modification time
    double preferredTime = -1.0;  // birth time, -1.0 when unknown
};

// The facts of the entry at path, following a link to what it names (a
// dangling link is reported as itself); nothing when the entry is gone.
std::optional<EntryFacts> factsOf(const std::string& path);

}  // namespace qxfile
