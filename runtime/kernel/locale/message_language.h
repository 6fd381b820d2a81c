// The language of the catalog messages, from the user's locale variables.
#pragma once

#include <string>
#include <string_view>

namespace qxrt {

// The catalog language of a locale name such as "ko_KR.UTF-8" or
// "zh_TW@variant": "it", "es", "ja", "ko", "fr", "zh" (simplified Chinese,
// also for zh_CN, zh_SG and a plain "zh") or "zt" (traditional: zh_TW,
// zh_HK); "en" for everything else.
std::string languageOfLocale(std::string_view locale);

// The language of the first non-empty of LC_ALL, LC_MESSAGES and LANG. The
// variable's text decides, not whether the machine has that locale. Without
// any, the system's locale for the user where it has one (Windows), else "en".
std::string messageLanguage();

}  // namespace qxrt
