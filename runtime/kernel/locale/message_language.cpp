/*
 * Maps a locale name to the language code of a message catalog. messageLanguage picks the name,
 * from the environment first and then from the system, and languageOfLocale cuts it apart.
 */
#include "runtime/kernel/locale/message_language.h"

#include "runtime/kernel/environment.h"
#include "runtime/kernel/locale/locale_service.h"

namespace qxrt {

std::string languageOfLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    locale = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t underscore = locale.find('_');
    const std::string_view language = locale.substr(0, underscore);
    const std::string_view territory =
        underscore == std::string_view::npos ? std::string_view{} : locale.substr(underscore + 1);

    // "zh_TW.UTF-8" splits into "zh" and "TW" and gives "zt"; "zh_SG" gives "zh".
    if (language == "zh") return territory == "TW" || territory == "HK" ? "zt" : "zh";
    for (const std::string_view known : {"it", "es", "ja", "ko", "fr"}) {
        if (language == known) return std::string(known);
    }
    return "en";
}

std::string messageLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto value = environmentValue(variable);
        // The first variable with a value ends the search even if its language is unknown:
        // LC_ALL=C gives "en" although LANG says ko_KR.
        if (hasValue(value)) return languageOfLocale(*value);
    }
    if (const auto system = systemLocaleName()) return languageOfLocale(*system);
    return "en";
}

}  // namespace qxrt
