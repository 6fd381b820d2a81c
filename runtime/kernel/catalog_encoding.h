// Whether the session encoding can show a catalog's texts. In a session whose
// codeset is ASCII (LC_CTYPE=C) or another that lacks a language's script,
// every text of that language would come out as question marks; such a
// catalog is passed over, and the English texts show instead.
#pragma once

#include <string>

#include "qx/catalog.h"

namespace qxrt {

// The lookup of a translated catalog: its slot takes no fourth, signature
// argument, which only the English libraries have.
StatusCode lookUpTranslated(MessageCatalog* catalog, std::int64_t number, const char16_t** text);

// Every text the catalog holds converts into codeset without loss. Always
// true for UTF-8; false for a codeset that iconv does not know.
bool catalogFitsCodeset(MessageCatalog* catalog, const std::string& codeset);

}  // namespace qxrt
