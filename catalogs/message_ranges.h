// Finding a message number in a library's range table.
#pragma once

#include <cstdint>
#include <optional>

#include "catalogs/catalog_data.h"

namespace zeljixo::catalog {

struct HeldNumber {
    std::int64_t entry;             // the number's MessageTable entry
    const MessageRange* run;        // the run that holds it
    const MessageRange* following;  // the next run, or the end marker
};

// The place of a held number; nothing for a number below 0, in a gap, or
// past the last run (2049 and above always stop at the end marker).
std::optional<HeldNumber> findHeldNumber(const MessageRange* ranges, std::int64_t number);

// The held number after a held number; 0 after the last one and for any
// number that is not held, even when a held number follows it.
std::int64_t nextHeldNumber(const MessageRange* ranges, std::int64_t number);

}  // namespace zeljixo::catalog
