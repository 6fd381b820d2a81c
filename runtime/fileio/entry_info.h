// What a listing reports of one entry: kind, size and the two times.
#pragma once

#include <cstdint>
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

// The facts of a directory's entries, one name at a time; nothing when the
// entry is gone. A link is reported as a link with its own times; an empty
// name stands for the directory itself, followed when it was reached
// through a link. The POSIX form looks at the entries relative to the open
// directory, which spares the system a walk down the path for each; the
// time zone is asked once for a listing's entries, made close together
// mostly.
class EntryReader {
public:
    explicit EntryReader(std::string directory);
    ~EntryReader();
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    std::optional<EntryFacts> factsOf(const std::string& name);

private:
    std::string directory_;
    std::intptr_t handle_ = -1;  // the open directory on POSIX
    qxrt::KernelTimeConverter times_;
};

}  // namespace qxfile
