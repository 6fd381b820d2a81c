/*
 * Finds the text and signature of a catalog message code, loading catalog libraries when a code
 * first needs them. A lookup goes through find(), which asks catalog() for the English library
 * and, in another language, for the translated one. catalog() answers from opened_ or has open()
 * load and check the library. Failed attempts are kept in opened_ too, with a null catalog, so a
 * null result is normal and must be handled. The texts handed out are the pointers the catalogs
 * gave, not copies.
 */
#include "runtime/kernel/catalogs.h"

#include <algorithm>

#include "runtime/kernel/catalog_encoding.h"
#include "runtime/kernel/diagnostics.h"
#include "runtime/kernel/kernel_parts.h"

namespace qxrt {
namespace {

// Any family other than group 91 gets "lexb", so find() turns away foreign codes with
// isCatalogCode() first.
const char* libraryPrefix(MessageCode code) {
    return qx::messageFamily(code) == qx::kGroup91Base ? "lexa" : "lexb";
}

// The lookup slot holds one of two forms; only the English libraries take
// the fourth, signature argument.
StatusCode lookUpEnglish(MessageCatalog* catalog, std::int64_t number, const char16_t** text,
                         const char** signature) {
    auto lookup = reinterpret_cast<CatalogLookupEnglish>(catalog->lookupMessage);
    return lookup(catalog, number, text, signature);
}

bool isUsableCatalog(const MessageCatalog* catalog) {
    return catalog && catalog->tag == kCatalogTag && catalog->lookupMessage && catalog->closeCatalog;
}

}  // namespace

MessageCatalogs::Opened::~Opened() {
    // The catalog's memory and code live in the library: close it first.
    if (catalog) catalog->closeCatalog(catalog);
}

MessageCatalogs::MessageCatalogs(QxKernel* kernel, std::string language, std::string codeset)
    : kernel_(kernel), language_(std::move(language)), codeset_(std::move(codeset)) {}

// Popping one by one fixes the order, which the vector's own destructor leaves unspecified.
MessageCatalogs::~MessageCatalogs() {
    // Newest first, as they were opened on top of each other.
    while (!opened_.empty()) opened_.pop_back();
}

bool MessageCatalogs::isCatalogCode(MessageCode code) {
    const MessageCode family = qx::messageFamily(code);
    return family == qx::kGroup91Base || family == qx::kGroup92Base;
}

// The result is never null: a failure shows as a null catalog in an object that still carries its
// name, by which catalog() recognises it later.
std::unique_ptr<MessageCatalogs::Opened> MessageCatalogs::open(std::string name) {
    auto opened = std::make_unique<Opened>();
    opened->name = std::move(name);
    const std::string path = findLibrary(opened->name);
    if (path.empty()) return opened;

    std::string reason;
    opened->library = SharedLibrary::open(path, reason);
    auto extent = reinterpret_cast<CatalogExtent>(opened->library.symbol("qxextent"));
    // The constructor is exported under the library's own name: "lexaen" for group 91 in English.
    auto construct = reinterpret_cast<CatalogConstructor>(opened->library.symbol(opened->name.c_str()));
    if (!extent || !construct) {
        traceLine("catalog " + opened->name + " (" + path + ") refused: " +
                  (opened->library ? "an export is missing" : reason));
        opened->library = SharedLibrary();
        return opened;
    }
    extent(kernel_);
    MessageCatalog* catalog = construct(kernel_, kernel_->taskContext);
    if (!isUsableCatalog(catalog)) {
        traceLine("catalog " + opened->name + " (" + path + ") gave no usable catalog");
        // Even a rejected catalog is closed if it can be, and before the library with its code is
        // dropped.
        if (catalog && catalog->closeCatalog) catalog->closeCatalog(catalog);
        opened->library = SharedLibrary();
        return opened;
    }
    // The English texts are shown whatever the encoding: they are the fallback.
    if (!opened->name.ends_with("en") && !catalogFitsCodeset(catalog, codeset_)) {
        traceLine("catalog " + opened->name + " (" + path + ") refused: the session encoding " + codeset_ +
                  " cannot show its texts");
        catalog->closeCatalog(catalog);
        opened->library = SharedLibrary();
        return opened;
    }
    // Set only after every check has passed; the refusals above close the catalog themselves, and
    // ~Opened() would otherwise close it a second time.
    opened->catalog = catalog;
    traceLine("catalog " + opened->name + " -> " + path);
    return opened;
}

MessageCatalog* MessageCatalogs::catalog(MessageCode code, const std::string& language) {
    const std::string name = libraryPrefix(code) + language;
    const auto found = std::find_if(opened_.begin(), opened_.end(),
                                    [&name](const auto& opened) { return opened->name == name; });
    if (found != opened_.end()) return (*found)->catalog;
    opened_.push_back(open(name));
    return opened_.back()->catalog;
}

std::optional<CatalogText> MessageCatalogs::find(MessageCode code) {
    if (!isCatalogCode(code)) return std::nullopt;
    const std::int64_t number = qx::messageNumber(code);

    CatalogText english{nullptr, nullptr};
    if (MessageCatalog* catalog = this->catalog(code, "en")) {
        if (lookUpEnglish(catalog, number, &english.text, &english.signature) != 0) {
            // A failed lookup may have set one of the pointers, so both are cleared.
            english = {nullptr, nullptr};
        }
    }
    if (language_ != "en") {
        const char16_t* translated = nullptr;
        MessageCatalog* catalog = this->catalog(code, language_);
        if (catalog && lookUpTranslated(catalog, number, &translated) == 0 && translated) {
            // The signature is null here when the English catalog is missing or lacks the number;
            // the translated text is still returned.
            return CatalogText{translated, english.signature};
        }
    }
    if (english.text) return english;
    return std::nullopt;
}

}  // namespace qxrt
