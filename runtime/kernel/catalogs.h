// The message catalogs of groups 91 and 92: catalog libraries of the current
// language, found by name in the QXPATH directories ("lexa<lang>" for group
// 91, "lexb<lang>" for group 92) and kept open until the kernel ends.
//
// A number that the language's catalog lacks comes from the English one, and
// the English signature always says how the arguments are read, so that a
// translated text may take them in another order. A translated catalog whose
// texts the session encoding cannot show (Japanese in an ASCII session) is as
// if it were missing: English shows instead of question marks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qx/catalog.h"
#include "runtime/kernel/shared_library.h"

namespace qxrt {

struct CatalogText {
    const char16_t* text;
    const char* signature;  // null when no English text gives one
};

class MessageCatalogs {
public:
    // codeset: the session encoding the texts are shown in.
    MessageCatalogs(QxKernel* kernel, std::string language, std::string codeset);
    MessageCatalogs(const MessageCatalogs&) = delete;
    MessageCatalogs& operator=(const MessageCatalogs&) = delete;
    ~MessageCatalogs();

    static bool isCatalogCode(MessageCode code);
    std::optional<CatalogText> find(MessageCode code);
    const std::string& language() const { return language_; }

private:
    // One catalog library, tried once: a library that is missing or refused
    // stays without a catalog and is not looked for again.
    struct Opened {
        std::string name;
        SharedLibrary library;
        MessageCatalog* catalog = nullptr;
        ~Opened();
    };

    QxKernel* kernel_;
    std::string language_;
    std::string codeset_;
    std::vector<std::unique_ptr<Opened>> opened_;

    MessageCatalog* catalog(MessageCode code, const std::string& language);
    std::unique_ptr<Opened> open(std::string name);
};

}  // namespace qxrt
