// The data that makes one catalog library what it is. tools/gen_catalog.py
// writes it for each library from the library's data file (data/<name>.txt);
// the code that reads it is the same in all fifteen libraries.
#pragma once

#include <cstdint>

#include "qx/catalog.h"

namespace zeljixo::catalog {

// Numbers first..last are held at MessageTable entries base..base + (last - first).
struct MessageRange {
    std::int32_t first;
    std::int32_t last;
    std::int32_t base;
};

struct CatalogData {
    // The MessageTable: one text per held number, ascending; entry 0 is the header.
    const char16_t* const* texts;
    // One range per maximal run of held numbers, ascending, ended by the end
    // marker {2049, 2049, -1}: the only range with a negative base.
    const MessageRange* ranges;
    // The argument signature of each text, parallel to texts; null in the
    // translated libraries, which hand out no signatures.
    const char* const* signatures;
};

extern const CatalogData kCatalog;
// "qxmjixo" (group 91) or "zelmjixo" (group 92), for the build stamp.
extern const char kCatalogName[];

// The body of the constructor that each library exports under its own name.
MessageCatalog* constructCatalog(void* owner, QxContext* context);

}  // namespace zeljixo::catalog
