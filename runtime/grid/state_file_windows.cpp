// The state files of the local grid on Windows: written whole under a name
// of their own, flushed, and moved over the old file in one step.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "runtime/grid/state_file.h"
#include "runtime/grid/windows_text.h"

namespace qxgrid {
namespace {

FileError failure(const std::string& path, DWORD error) { return {path, windowsErrorText(error)}; }

bool writeAll(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        if (!::WriteFile(file, data.data(), chunk, &written, nullptr)) return false;
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data.remove_prefix(written);
    }
    return true;
}

// A file name beside path that no other writer uses: this process's id and
// a count of its own, created only when it is new.
WindowsHandle createTemporary(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> count{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".new." + std::to_string(::GetCurrentProcessId()) + "." + std::to_string(count++);
        WindowsHandle file(::CreateFileW(wideOf(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return WindowsHandle();
}

// Moves the new file over the old one. Windows cannot replace a file that
// a reader holds open at that moment: the move is tried again for a while,
// since a reader holds a state file only for as long as it reads it.
bool replaceFile(const std::string& from, const std::string& to, DWORD flags) {
    const std::wstring source = wideOf(from);
    const std::wstring target = wideOf(to);
    DWORD pause = 1;
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(source.c_str(), target.c_str(), flags)) return true;
        const DWORD error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 40) return false;
        ::Sleep(pause);
        pause = std::min<DWORD>(pause * 2, 50);
    }
}

}  // namespace

std::string errnoText(int error) { return std::strerror(error); }

FileError writeFileAtomically(const std::string& path, std::string_view content, Durability durability, mode_t) {
    std::string temporary;
    WindowsHandle file = createTemporary(path, temporary);
    if (!file) return failure(temporary, ::GetLastError());
    const bool synced = durability == Durability::synced;
    DWORD error = ERROR_SUCCESS;
    if (!writeAll(file.get(), content) || (synced && !::FlushFileBuffers(file.get()))) error = ::GetLastError();
    if (!::CloseHandle(file.release()) && error == ERROR_SUCCESS) error = ::GetLastError();
    // Write-through: the move is on the disk when the call returns.
    const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | (synced ? MOVEFILE_WRITE_THROUGH : 0);
    if (error == ERROR_SUCCESS && !replaceFile(temporary, path, moveFlags)) error = ::GetLastError();
    if (error != ERROR_SUCCESS) {
        ::DeleteFileW(wideOf(temporary).c_str());
        return failure(path, error);
    }
    return {};
}

std::optional<std::string> readWholeFile(const std::string& path) {
    const WindowsHandle file(::CreateFileW(wideOf(path).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        content.append(buffer, got);
    }
    return content;
}

}  // namespace qxgrid
