// What a listing reports of one entry: kind, size and the two times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qx/fileio.h"
#include "runtime/kernel/kernel_time.h"

namespace qxfile {

struct EntryFacts {
    std::int32_t kind = kDirEntryOther;
    std::uint64_t size = 0;
    double fallbackTime = 0.0;    // modification time
    double preferredTime = -1.0;  // birth time, -1.0 when unknown
};

// A directory's names, and the facts of its entries one name at a time;
// nothing when the entry is gone. A link is reported as a link with its own
// times; an empty name stands for the directory itself, followed when it was
// reached through a link. The POSIX form opens the directory once and reads
// its names and looks at its entries through that one descriptor, which
// spares the system a walk down the path for each; the time zone is asked
// once for a listing's entries, made close together mostly.
class EntryReader {
public:
    explicit EntryReader(std::string directory);
    ~EntryReader();
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    // The names without "." and "..", in ascending byte order; nothing, with
    // errno set, when the directory cannot be read. Read once per reader.
    std::optional<std::vector<std::string>> names();
    std::optional<EntryFacts> factsOf(const std::string& name);

private:
    std::string directory_;
    std::intptr_t handle_ = -1;  // the open directory on POSIX
    qxrt::KernelTimeConverter times_;
};

}  // namespace qxfile
