/*
 * Reads a file to its end through Win32 calls, in pieces of up to 8192 bytes, after turning the
 * UTF-8 path into UTF-16; a failed open or read gives nullopt and the text of the last error.
 */
#include <windows.h>

#include <memory>

#include "runtime/cradle/whole_file.h"
#include "runtime/kernel/system_error.h"
#include "runtime/kernel/utf.h"

namespace qxcradle {
namespace {

struct HandleClose {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

std::string lastErrorText() { return qxrt::systemErrorText(::GetLastError()); }

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path, std::string& reason) {
    const std::u16string widePath = qxrt::utf8ToUtf16(path);
    const HANDLE opened = ::CreateFileW(reinterpret_cast<const wchar_t*>(widePath.c_str()), GENERIC_READ,
                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with this value, not with null, so a null test in the unique_ptr
    // would not catch it.
    if (opened == INVALID_HANDLE_VALUE) {
        reason = lastErrorText();
        return std::nullopt;
    }
    const std::unique_ptr<void, HandleClose> file(opened);
    std::string text;
    char chunk[8192];
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(file.get(), chunk, sizeof chunk, &count, nullptr)) {
            // Fetched before the return closes the handle, which may change the last error.
            reason = lastErrorText();
            return std::nullopt;
        }
        if (count == 0) break;
        text.append(chunk, count);
    }
    return text;
}

}  // namespace qxcradle
