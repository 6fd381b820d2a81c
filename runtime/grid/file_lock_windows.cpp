// Locks on Windows: LockFileEx on a range far beyond the file's content, so
// that the content itself stays readable and writable.
#include <windows.h>

#include "runtime/grid/file_lock.h"
#include "runtime/grid/windows_text.h"

namespace qxgrid {
namespace {

HANDLE asHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The locked range: one byte at 4 GiB.
constexpr DWORD kLockOffsetHigh = 1;

}  // namespace

FileLock::FileLock(const std::string& path, Wait wait) {
    // Sharing everything lets other processes open the file too, so that rivals meet at the lock
    // and not at the open.
    WindowsHandle file(::CreateFileW(wideOf(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    OVERLAPPED range{};
    // The high half of the offset counts units of 4 GiB, so 1 with a low half of 0 means byte
    // 4294967296.
    range.OffsetHigh = kLockOffsetHigh;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait == Wait::no ? LOCKFILE_FAIL_IMMEDIATELY : 0);
    held_ = ::LockFileEx(file.get(), flags, 0, 1, 0, &range) != 0;
    // The handle is kept even when the lock was not gained; the destructor then closes it.
    handle_ = reinterpret_cast<std::intptr_t>(file.release());
}

FileLock::~FileLock() {
    if (handle_ != -1) ::CloseHandle(asHandle(handle_));
}

std::optional<std::string> FileLock::content() const {
    if (!held_) return std::nullopt;
    char text[256];
    DWORD got = 0;
    OVERLAPPED start{};
    // The zeroed OVERLAPPED makes the read start at offset 0, wherever the file pointer is. An
    // empty file may report its end as an error, which counts here as empty content.
    if (!::ReadFile(asHandle(handle_), text, sizeof text, &got, &start)) {
        if (::GetLastError() != ERROR_HANDLE_EOF) return std::nullopt;
        got = 0;
    }
    return std::string(text, got);
}

bool FileLock::replaceContent(std::string_view text) const {
    if (!held_) return false;
    const HANDLE file = asHandle(handle_);
    LARGE_INTEGER start{};
    DWORD written = 0;
    // The order matters: SetEndOfFile cuts at the file pointer, so it must stand at 0 first, and
    // WriteFile then begins there.
    return ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && ::SetEndOfFile(file) &&
           ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

}  // namespace qxgrid
