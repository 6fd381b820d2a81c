/*
 * Turns a Windows error code into one line of text: the system allocates the message, which is
 * copied into a string before LocalFree releases it, and trailing spaces and periods are then
 * trimmed.
 */
#include <windows.h>

#include "runtime/kernel/system_error.h"

namespace qxrt {

std::string systemErrorText(std::uint32_t code) {
    // Inserts stay unexpanded because no arguments are passed for them; the width mask keeps the
    // system's own line breaks out.
    constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                             FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(kFlags, nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length > 0 && text ? std::string(text, length) : std::string();
    ::LocalFree(text);
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.')) reason.pop_back();
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

}  // namespace qxrt
