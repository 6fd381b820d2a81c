// What a listing reports of one entry: kind, size and the two times.
#pragma once

#include <optional>
#include <string>

#include "qx/fileio.h"
#include "runtime/kernel/kernel_time.h"

namespace qxfile {

struct EntryFacts {
    std::int32_t kind = kDirEntryOther;
    std::uint64_t size = 0;
    double fallbackTime = 0.0;    // modification time
    double preferredTime = -1.0;  // birth time, -1.0 when unknown
};

enum class LinkRule { report, follow };

// The facts of the entry at path; nothing when the entry is gone. A link is
// reported as a link with its own times, unless the rule says to follow it
// (for the directory a listing was opened through).
std::optional<EntryFacts> factsOf(const std::string& path, LinkRule rule);
// The same for an entry named relative to an open directory (an empty name
// for the directory itself), which spares the system a walk down the path
// for every entry of a listing.
std::optional<EntryFacts> factsAt(int directoryFd, const std::string& name, LinkRule rule,
                                  qxrt::KernelTimeConverter& times);

}  // namespace qxfile
