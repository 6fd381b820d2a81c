// What the Windows files of the file module share: the UTF-16 form of a
// path for the wide calls, and handles that close themselves through the
// system-call table.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/fileio/system_calls_windows.h"
#include "runtime/kernel/utf.h"

namespace qxfile {

// The module's paths are well-formed UTF-8 (path_text.h), so the round trip
// is exact.
inline std::wstring widePathOf(std::string_view native) {
    const std::u16string wide = qxrt::utf8ToUtf16(native);
    return {wide.begin(), wide.end()};
}

inline std::string nativePathOf(std::wstring_view wide) {
    return qxrt::utf16ToUtf8({reinterpret_cast<const char16_t*>(wide.data()), wide.size()});
}

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~OwnedHandle() { close(); }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    OwnedHandle& operator=(OwnedHandle&&) = delete;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Hands the handle over; the object holds none after it.
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    // False when the close reports a failure; the handle is gone either way.
    bool close() {
        if (!*this) return true;
        return systemCalls().closeHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
    }

private:
    HANDLE handle_;
};

// Opens the entry itself, a link included, for reading its attributes or
// security (a directory too).
inline OwnedHandle openEntryItself(const std::string& native, DWORD access) {
    return OwnedHandle(systemCalls().createFile(widePathOf(native).c_str(), access,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING,
                                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// The entry's own attributes (a link not followed); INVALID_FILE_ATTRIBUTES
// with the last error set when there is none.
inline DWORD attributesOf(const std::string& native) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!systemCalls().getFileAttributesEx(widePathOf(native).c_str(), GetFileExInfoStandard, &data)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return data.dwFileAttributes;
}

inline bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
inline bool isLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
inline bool isDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Writes all of data, across short writes; a write that takes nothing is a
// fault of the device.
inline bool writeAll(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!systemCalls().writeFile(file, data.data(), chunk, &written, nullptr)) return false;
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data.remove_prefix(written);
    }
    return true;
}

}  // namespace qxfile
