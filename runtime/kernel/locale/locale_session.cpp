// The session locale: which locale the user asked for and its codeset.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "runtime/kernel/locale/locale_service.h"

namespace qxrt {

namespace {

// "ko_KR.UTF-8@euro" -> "UTF-8"; empty when the name carries no codeset.
std::string_view codesetSuffix(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    const auto codeset = name.substr(dot + 1);
    return codeset.substr(0, codeset.find('@'));
}

// The codeset of the locale the environment names, if this machine has it.
// newlocale reads LC_ALL, LC_CTYPE and LANG exactly as setlocale(LC_CTYPE, "")
// would, without changing the process's own locale under other code's feet.
std::optional<std::string> installedCodeset() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", nullptr);
    if (locale == nullptr) return std::nullopt;
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    if (codeset.empty()) return std::nullopt;
    return codeset;
}

}  // namespace

const char* sessionLocaleVariable() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

std::string sessionCodeset() {
    const char* variable = sessionLocaleVariable();
    if (variable == nullptr) return "UTF-8";
    if (auto codeset = installedCodeset()) return *codeset;
    if (auto suffix = codesetSuffix(variable); !suffix.empty()) return std::string(suffix);
    return "UTF-8";
}

std::string sessionLocaleName() {
    const char* variable = sessionLocaleVariable();
    if (variable == nullptr) return "C";
    std::string_view name = variable;
    name = name.substr(0, name.find_first_of(".@"));
    return name.empty() ? std::string("C") : std::string(name);
}

}  // namespace qxrt
