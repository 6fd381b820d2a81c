/*
 * Reads a variable from the process environment block as UTF-8, enlarging the buffer until the
 * value fits.
 */
#include <windows.h>

#include <vector>

#include "runtime/kernel/environment.h"
#include "runtime/kernel/utf.h"

namespace qxrt {

std::optional<std::string> environmentValue(const char* name) {
    const std::u16string wideName = utf8ToUtf16(name);
    const auto* wide = reinterpret_cast<const wchar_t*>(wideName.c_str());
    std::vector<wchar_t> value(256);
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD got = ::GetEnvironmentVariableW(wide, value.data(), static_cast<DWORD>(value.size()));
        // Zero is also the length of an empty value; only the error code, cleared before the call,
        // tells the two apart.
        if (got == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        // A value that does not fit comes back as the room it needs.
        if (got < value.size()) {
            return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(value.data()), got));
        }
        // A 300-character value returns 301, counting the terminator; the next call returns 300,
        // which is below the new size.
        value.resize(got);
    }
}

}  // namespace qxrt
