// The file module's failures on Windows: GetLastError and FormatMessageW.
#include <windows.h>

#include <memory>

#include "runtime/fileio/file_status.h"
#include "runtime/fileio/system_error_text.h"

namespace qxfile {
namespace {

// The block comes from FORMAT_MESSAGE_ALLOCATE_BUFFER, so it must go back through LocalFree and
// not through delete.
struct LocalBlockFree {
    void operator()(wchar_t* block) const { ::LocalFree(block); }
};

}  // namespace

// Read this right after the failing call, since a later API call may overwrite the code. The
// functions below cast the int back to DWORD, so its bits survive.
int lastSystemError() { return static_cast<int>(::GetLastError()); }

std::u16string systemErrorText(int error) {
    // No arguments are passed, so inserts such as %1 must stay in the message as plain text.
    constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                             FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    wchar_t* text = nullptr;
    // With the allocating flag the buffer parameter takes the address of the pointer, hence the
    // cast.
    const DWORD length = ::FormatMessageW(kFlags, nullptr, static_cast<DWORD>(error), 0,
                                          reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalBlockFree> owned(text);
    // A code without a message becomes, for example, "error 12345"; the digits are ASCII, so
    // widening them one by one is exact.
    if (length == 0 || !text) return u"error " + [&] {
        const std::string digits = std::to_string(static_cast<DWORD>(error));
        return std::u16string(digits.begin(), digits.end());
    }();
    // wchar_t has 16 bits on Windows, so the units carry over unchanged.
    std::u16string reason(reinterpret_cast<const char16_t*>(text), length);
    // The text comes as one line that ends in a blank.
    while (!reason.empty() && (reason.back() == u' ' || reason.back() == u'\r' || reason.back() == u'\n')) {
        reason.pop_back();
    }
    return reason;
}

StatusCode statusOfSystemError(int error) {
    switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return qx::kFileNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return qx::kFileExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return qx::kFileNoRoom;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
        return qx::kFileNotPermitted;
    default:
        return qx::kFileIoError;
    }
}

}  // namespace qxfile
