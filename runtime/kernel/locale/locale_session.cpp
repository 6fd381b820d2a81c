// The session locale: which locale the user asked for.
#include "runtime/kernel/environment.h"
#include "runtime/kernel/locale/locale_service.h"

namespace qxrt {

// Picks the session locale: the first variable with a value wins, and the name falls back to the
// system's locale, then to "C".
std::optional<std::string> sessionLocaleVariable() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        auto value = environmentValue(name);
        if (hasValue(value)) return value;
    }
    return std::nullopt;
}

std::string sessionLocaleName() {
    auto variable = sessionLocaleVariable();
    if (!variable) variable = systemLocaleName();
    if (!variable) return "C";
    std::string_view name = *variable;
    // Without a suffix, find_first_of gives npos and the whole name stays.
    name = name.substr(0, name.find_first_of(".@"));
    // A value such as ".UTF-8" leaves no name.
    return name.empty() ? std::string("C") : std::string(name);
}

}  // namespace qxrt
