// Files and whole trees on Windows. A link is any reparse point (a symbolic
// link, a junction): it is copied as itself, with its reparse data, and
// removed as itself; nothing here ever goes through one.
#include "runtime/fileio/file_tree.h"

#include <windows.h>
#include <winioctl.h>

#include <utility>
#include <vector>

#include "runtime/fileio/directory_names.h"
#include "runtime/fileio/file_status.h"
#include "runtime/fileio/native_path_windows.h"
#include "runtime/fileio/path_text.h"

namespace qxfile {
namespace {

constexpr DWORD kAnySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kReparseDataLimit = 16 * 1024;  // MAXIMUM_REPARSE_DATA_BUFFER_SIZE

StatusCode fail(QxContext* context, const std::string& path) {
    return recordSystemFailure(context, lastSystemError(), widePath(path));
}

// The directory part of a path: the one that holds its name.
std::string parentOf(const std::string& path) {
    const std::u16string wide = widePath(path);
    std::size_t end = wide.size();
    const std::size_t root = rootLengthOf(wide);
    while (end > root && isSeparator(wide[end - 1])) --end;
    while (end > root && !isSeparator(wide[end - 1])) --end;
    if (end == 0) return ".";
    while (end > root && isSeparator(wide[end - 1])) --end;
    return nativePathOf(std::wstring(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(end)));
}

// The path the system finally reaches, links resolved; empty when the
// entry cannot be opened.
std::wstring resolved(const std::string& path) {
    const SystemCalls& calls = systemCalls();
    const OwnedHandle entry(calls.createFile(widePathOf(path).c_str(), FILE_READ_ATTRIBUTES, kAnySharing, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry) return {};
    std::wstring final(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = calls.getFinalPathNameByHandle(entry.get(), final.data(),
                                                            static_cast<DWORD>(final.size()), 0);
        if (length == 0) return {};
        if (length < final.size()) {
            final.resize(length);
            return final;
        }
        final.resize(length);
    }
    return {};
}

bool sameText(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// Windows names ignore case: C:\Work\A is inside c:\work.
bool isInside(const std::wstring& inner, const std::wstring& outer) {
    if (sameText(inner, outer)) return true;
    const std::wstring prefix = outer.ends_with(L'\\') ? outer : outer + L'\\';
    return inner.size() > prefix.size() && sameText(std::wstring_view(inner).substr(0, prefix.size()), prefix);
}

// A read-only file (or link) is still the job's to remove, as on POSIX,
// where only the directory's rights count.
bool removeFile(const std::string& path) {
    const SystemCalls& calls = systemCalls();
    const std::wstring wide = widePathOf(path);
    if (calls.deleteFile(wide.c_str())) return true;
    const DWORD error = ::GetLastError();
    const DWORD attributes = attributesOf(path);
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_READONLY) ||
        !calls.setFileAttributes(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
        ::SetLastError(error);
        return false;
    }
    return calls.deleteFile(wide.c_str()) != 0;
}

// A directory link goes as a directory does; what it names stays.
bool removeEntry(const std::string& path, DWORD attributes) {
    if (isDirectory(attributes)) return systemCalls().removeDirectory(widePathOf(path).c_str()) != 0;
    return removeFile(path);
}

// One copy: it remembers what it made, so that a failure can take it back.
// Each file is flushed to the disk before it is closed; only then is the
// copy done: the collection deletes the original right after it.
class TreeCopy {
public:
    explicit TreeCopy(QxContext* context) : context_(context) {}

    StatusCode run(const std::string& source, const std::string& destination) {
        const StatusCode status = copy(source, destination);
        if (status != 0) removeWhatWasMade();
        return status;
    }

private:
    StatusCode copy(const std::string& source, const std::string& destination) {
        const DWORD attributes = attributesOf(source);
        if (attributes == INVALID_FILE_ATTRIBUTES) return fail(context_, source);
        if (isLink(attributes)) return copyLink(source, destination, attributes);
        if (isDirectory(attributes)) return copyDirectory(source, destination);
        if (attributes & FILE_ATTRIBUTE_DEVICE) {
            ::SetLastError(ERROR_INVALID_FUNCTION);  // a device has no content to copy
            return fail(context_, source);
        }
        return copyFile(source, destination);
    }

    StatusCode copyFile(const std::string& source, const std::string& destination) {
        const SystemCalls& calls = systemCalls();
        const OwnedHandle in(calls.createFile(widePathOf(source).c_str(), GENERIC_READ, kAnySharing, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!in) return fail(context_, source);
        OwnedHandle out(calls.createFile(widePathOf(destination).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out) return fail(context_, destination);
        made_.emplace_back(destination, false);
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            DWORD got = 0;
            if (!calls.readFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
                return fail(context_, source);
            }
            if (got == 0) break;
            if (!writeAll(out.get(), {buffer.data(), got})) return fail(context_, destination);
        }
        // A full disk may show only when the data is written back.
        if (!calls.flushFileBuffers(out.get()) || !out.close()) return fail(context_, destination);
        return 0;
    }

    StatusCode copyDirectory(const std::string& source, const std::string& destination) {
        if (!systemCalls().createDirectory(widePathOf(destination).c_str(), nullptr)) {
            return fail(context_, destination);
        }
        made_.emplace_back(destination, true);
        const auto names = readNames(source);
        if (!names) return fail(context_, source);
        for (const std::string& name : *names) {
            const StatusCode status = copy(joinNative(source, name), joinNative(destination, name));
            if (status != 0) return status;
        }
        return 0;
    }

    // The link's reparse data, whatever its kind, goes to a new entry of the
    // same kind (file or directory), so that it names what the original
    // names. Making a symbolic link may need a right that the user lacks:
    // then the copy fails, whole.
    StatusCode copyLink(const std::string& source, const std::string& destination, DWORD attributes) {
        const SystemCalls& calls = systemCalls();
        const OwnedHandle link = openEntryItself(source, GENERIC_READ);
        if (!link) return fail(context_, source);
        std::vector<char> data(kReparseDataLimit);
        DWORD size = 0;
        if (!calls.deviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                   static_cast<DWORD>(data.size()), &size, nullptr)) {
            return fail(context_, source);
        }
        const bool directory = isDirectory(attributes);
        const std::wstring target = widePathOf(destination);
        if (directory ? !calls.createDirectory(target.c_str(), nullptr)
                      : !OwnedHandle(calls.createFile(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                      FILE_ATTRIBUTE_NORMAL, nullptr))) {
            return fail(context_, destination);
        }
        made_.emplace_back(destination, directory);
        const OwnedHandle copy = openEntryItself(destination, GENERIC_WRITE);
        if (!copy || !calls.deviceIoControl(copy.get(), FSCTL_SET_REPARSE_POINT, data.data(), size, nullptr, 0,
                                            &size, nullptr)) {
            return fail(context_, destination);
        }
        return 0;
    }

    // Children were made after their directory, so the reverse order empties
    // each directory before it goes.
    void removeWhatWasMade() {
        for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
            if (made->second) {
                systemCalls().removeDirectory(widePathOf(made->first).c_str());
            } else {
                removeFile(made->first);
            }
        }
        made_.clear();
    }

    QxContext* context_;
    std::vector<std::pair<std::string, bool>> made_;  // path, is a directory
};

StatusCode deleteTree(QxContext* context, const std::string& path) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail(context, path);
    if (isLink(attributes) || !isDirectory(attributes)) {
        return removeEntry(path, attributes) ? 0 : fail(context, path);
    }
    const auto names = readNames(path);
    if (!names) return fail(context, path);
    StatusCode first = 0;
    for (const std::string& name : *names) {
        const StatusCode status = deleteTree(context, joinNative(path, name));
        if (first == 0) first = status;
    }
    if (!systemCalls().removeDirectory(widePathOf(path).c_str()) && first == 0) first = fail(context, path);
    return first;
}

}  // namespace

StatusCode checkPathExists(QxContext* context, const std::string& path) {
    if (attributesOf(path) != INVALID_FILE_ATTRIBUTES) return 0;
    if (isMissing(::GetLastError())) return qx::kFileNotFound;
    return fail(context, path);
}

StatusCode makeDirectory(QxContext* context, const std::string& path) {
    return systemCalls().createDirectory(widePathOf(path).c_str(), nullptr) ? 0 : fail(context, path);
}

StatusCode deleteEntry(QxContext* context, const std::string& path, bool tree) {
    if (tree) return deleteTree(context, path);
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail(context, path);
    return removeEntry(path, attributes) ? 0 : fail(context, path);
}

StatusCode copyEntry(QxContext* context, const std::string& source, const std::string& destination) {
    // Copying a directory into itself would chase its own copy for ever.
    const std::wstring sourceReal = resolved(source);
    const std::wstring targetParent = resolved(parentOf(destination));
    if (!sourceReal.empty() && !targetParent.empty() && isInside(targetParent, sourceReal)) {
        const DWORD attributes = attributesOf(source);
        if (attributes != INVALID_FILE_ATTRIBUTES && isDirectory(attributes) && !isLink(attributes)) {
            return recordFailure(context, qx::kFileCopyIntoItself, widePath(source), widePath(destination));
        }
    }
    // A destination whose directory is missing names that directory: the
    // destination itself is meant not to exist yet.
    if (targetParent.empty()) {
        const std::string parent = parentOf(destination);
        if (attributesOf(parent) == INVALID_FILE_ATTRIBUTES && isMissing(::GetLastError())) {
            return recordFailure(context, qx::kFileNotFound, widePath(parent));
        }
    }
    return TreeCopy(context).run(source, destination);
}

}  // namespace qxfile
