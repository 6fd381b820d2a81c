// The session codeset on POSIX: the codeset of the locale the environment names.
#include <langinfo.h>
#include <locale.h>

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

std::string sessionCodeset() {
    const auto variable = sessionLocaleVariable();
    if (!variable) return "UTF-8";
    if (auto codeset = installedCodeset()) return *codeset;
    if (auto suffix = codesetSuffix(*variable); !suffix.empty()) return std::string(suffix);
    return "UTF-8";
}

// The environment is the whole of the user's locale here.
std::optional<std::string> systemLocaleName() { return std::nullopt; }

}  // namespace qxrt
