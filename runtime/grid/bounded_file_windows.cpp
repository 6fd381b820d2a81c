#include "runtime/grid/bounded_file.h"

#include <windows.h>

#include "runtime/grid/windows_text.h"

namespace qxgrid {
namespace {

BoundedRead failed(std::string why) { return {std::nullopt, std::move(why)}; }

std::string tooLarge(std::size_t limit) { return "it is larger than " + std::to_string(limit) + " bytes"; }

}  // namespace

BoundedRead readRegularFile(const std::string& path, std::size_t limit) {
    // A directory opens too (with backup semantics), so that it is refused
    // for what it is rather than with a denied access.
    const WindowsHandle file(::CreateFileW(wideOf(path).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return failed(windowsErrorText(::GetLastError()));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.get(), &information)) return failed(windowsErrorText(::GetLastError()));
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return failed("it is not a regular file");
    }
    const auto size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    if (size > limit) return failed(tooLarge(limit));
    std::string content;
    char buffer[16 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return failed(windowsErrorText(::GetLastError()));
        if (got == 0) break;
        // A file that grows while it is read is held to the limit too.
        if (content.size() + got > limit) return failed(tooLarge(limit));
        content.append(buffer, got);
    }
    return {std::move(content), {}};
}

}  // namespace qxgrid
