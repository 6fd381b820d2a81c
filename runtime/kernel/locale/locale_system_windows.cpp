// The session locale on Windows: the console's code page and the user's locale.
#include <windows.h>

#include <string>

#include "runtime/kernel/locale/locale_service.h"
#include "runtime/kernel/utf.h"

namespace qxrt {

// What the user's console shows; without a console (output to a file, a
// service) the ANSI code page that the system's 8-bit calls use.
std::string sessionCodeset() {
    UINT codePage = ::GetConsoleOutputCP();
    if (codePage == 0) codePage = ::GetACP();
    if (codePage == CP_UTF8) return "UTF-8";
    return "CP" + std::to_string(codePage);
}

// "it-IT" becomes "it_IT", the shape of a POSIX locale name.
std::optional<std::string> systemLocaleName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = ::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    if (length <= 1) return std::nullopt;
    std::string text = utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name),
                                                        static_cast<std::size_t>(length - 1)));
    for (char& c : text) {
        if (c == '-') c = '_';
    }
    return text;
}

}  // namespace qxrt
