// The host and user names on Windows.
#include <windows.h>

#include <vector>

#include "runtime/kernel/environment.h"
#include "runtime/kernel/system_info.h"
#include "runtime/kernel/utf.h"

namespace qxrt {
namespace {

std::string narrow(const wchar_t* text, std::size_t length) {
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

}  // namespace

// The computer's DNS host name, as gethostname gives it on POSIX.
std::string localHostName() {
    DWORD length = 0;
    ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &length);
    std::vector<wchar_t> name(length + 1);
    length = static_cast<DWORD>(name.size());
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &length) || length == 0) return "localhost";
    return narrow(name.data(), length);
}

// The name of the user the process runs as; the login variable if the system
// cannot say.
std::string currentUserName() {
    std::vector<wchar_t> name(257);
    DWORD length = static_cast<DWORD>(name.size());
    if (!::GetUserNameW(name.data(), &length) && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        name.resize(length);
        length = static_cast<DWORD>(name.size());
        if (!::GetUserNameW(name.data(), &length)) length = 0;
    }
    // The count includes the terminator.
    if (length > 1) return narrow(name.data(), length - 1);
    const auto variable = environmentValue("USERNAME");
    return hasValue(variable) ? *variable : std::string("unknown");
}

}  // namespace qxrt
