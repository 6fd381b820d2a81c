// Reading a configuration file on Windows: a disk file (not a pipe or a
// device), read up to the limit.
#include <windows.h>

#include <algorithm>
#include <memory>

#include "runtime/kernel/config_file.h"
#include "runtime/kernel/system_error.h"
#include "runtime/kernel/utf.h"

namespace qxrt {
namespace {

struct HandleClose {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

std::string tooLarge(std::size_t limit) { return "it is larger than " + std::to_string(limit) + " bytes"; }

}  // namespace

std::optional<std::string> readConfigurationFile(const std::string& path, std::string& reason, std::size_t limit) {
    const std::u16string widePath = utf8ToUtf16(path);
    const HANDLE opened = ::CreateFileW(reinterpret_cast<const wchar_t*>(widePath.c_str()), GENERIC_READ,
                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        reason = systemErrorText(::GetLastError());
        return std::nullopt;
    }
    const std::unique_ptr<void, HandleClose> file(opened);
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        reason = "it is not a regular file";
        return std::nullopt;
    }
    // The file may grow while it is read: one byte beyond the limit tells.
    std::string text(limit + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        DWORD count = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(text.size() - got, 1 << 20));
        if (!::ReadFile(file.get(), text.data() + got, wanted, &count, nullptr)) {
            reason = systemErrorText(::GetLastError());
            return std::nullopt;
        }
        if (count == 0) break;
        got += count;
    }
    if (got > limit) {
        reason = tooLarge(limit);
        return std::nullopt;
    }
    text.resize(got);
    return text;
}

}  // namespace qxrt
