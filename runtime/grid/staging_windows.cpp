// Staging on Windows: the runner copies the files itself, whatever the
// stage command (none of them copies between two local paths here). A file
// is copied with its content flushed to the disk; a link (any reparse
// point) is copied as a link and never followed.
#include "runtime/grid/staging.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "runtime/grid/local_files.h"
#include "runtime/grid/windows_text.h"

namespace qxgrid {
namespace {

std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + lastErrorText();
}

// Makes room for a file or link at path: what is there goes unless it is a
// directory (which a file must not replace).
std::string clearForFile(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return isMissing(::GetLastError()) ? std::string() : failure("cannot inspect", path);
    }
    if (isDirectory(attributes) && !isLink(attributes)) return path + " is a directory";
    const std::wstring wide = wideOf(path);
    const bool removed = isDirectory(attributes) ? ::RemoveDirectoryW(wide.c_str()) : ::DeleteFileW(wide.c_str());
    return removed ? std::string() : failure("cannot replace", path);
}

bool flushFile(const std::string& path) {
    const WindowsHandle file(::CreateFileW(wideOf(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file && ::FlushFileBuffers(file.get());
}

}  // namespace

Stager::Stager(std::string_view) {}

std::string Stager::copyFile(const std::string& from, const std::string& to) const {
    if (std::string error = clearForFile(to); !error.empty()) return error;
    BOOL cancel = FALSE;
    if (!::CopyFileExW(wideOf(from).c_str(), wideOf(to).c_str(), nullptr, nullptr, &cancel,
                       COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_COPY_SYMLINK)) {
        return failure("cannot copy to " + to + " from", from);
    }
    if (!isLink(attributesOf(to)) && !flushFile(to)) return failure("cannot write", to);
    return {};
}

std::string Stager::copyEntry(const std::string& from, const std::string& to) const {
    const DWORD attributes = attributesOf(from);
    if (attributes == INVALID_FILE_ATTRIBUTES) return failure("cannot inspect", from);
    if (isLink(attributes) || !isDirectory(attributes)) return copyFile(from, to);
    const DWORD existing = attributesOf(to);
    if (existing != INVALID_FILE_ATTRIBUTES && (!isDirectory(existing) || isLink(existing))) {
        if (std::string error = clearForFile(to); !error.empty()) return error;
    }
    if (!::CreateDirectoryW(wideOf(to).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return failure("cannot make", to);
    }
    return copyAll(from, to);
}

// Each file was flushed as it was copied: nothing more to wait for.
bool syncFileSystemOf(const std::string& directory) { return isDirectoryPath(directory); }

}  // namespace qxgrid
