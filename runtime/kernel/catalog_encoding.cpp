#include "runtime/kernel/catalog_encoding.h"

#include <span>
#include <string_view>

#include "runtime/kernel/locale/locale_service.h"

namespace qxrt {
namespace {

// The text of a held number; translated and English lookups agree on the
// first three arguments, and a translated lookup never writes a fourth.
const char16_t* heldText(MessageCatalog* catalog, std::int64_t number) {
    const char16_t* text = nullptr;
    return lookUpTranslated(catalog, number, &text) == 0 ? text : nullptr;
}

}  // namespace

StatusCode lookUpTranslated(MessageCatalog* catalog, std::int64_t number, const char16_t** text) {
    auto lookup = reinterpret_cast<CatalogLookupTranslated>(catalog->lookupMessage);
    return lookup(catalog, number, text);
}

bool catalogFitsCodeset(MessageCatalog* catalog, const std::string& codeset) {
    EncodingRegistry registry;
    if (registry.idForCodeset(codeset) == kEncodingUtf8) return true;
    auto converter = IconvConverter::open(nativeUtf16Name(), codeset.c_str());
    if (!converter) return false;
    const CatalogNextNumber next = catalog->getNextMessageNumber;
    // Number 0, the header, is held by every catalog; the walk ends at 0.
    std::int64_t number = 0;
    do {
        if (const char16_t* text = heldText(catalog, number)) {
            const std::u16string_view view(text);
            if (converter->measure(std::as_bytes(std::span(view.data(), view.size()))).status != 0) return false;
        }
        number = next ? next(catalog, number) : 0;
    } while (number > 0);
    return true;
}

}  // namespace qxrt
