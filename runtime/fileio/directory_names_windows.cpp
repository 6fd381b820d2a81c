/*
 * Lists a directory by searching for a wildcard under it, converting each wide name found and
 * sorting the result; a failure at any step gives nothing, with the last error kept for the
 * caller.
 */
#include "runtime/fileio/directory_names.h"

#include <windows.h>

#include <algorithm>

#include "runtime/fileio/native_path_windows.h"

namespace qxfile {

std::optional<std::vector<std::string>> readNames(const std::string& directory) {
    const SystemCalls& calls = systemCalls();
    std::wstring pattern = widePathOf(directory);
    // "work" is searched as "work\*" and "C:\" as "C:\*", without a second separator.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = calls.findFirstFile(pattern.c_str(), &found);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
        // A directory with nothing in it, not even "." (a drive's root).
        const DWORD error = ::GetLastError();
        const DWORD attributes = attributesOf(directory);
        if (error == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES && isDirectory(attributes)) {
            return names;
        }
        ::SetLastError(error);
        return std::nullopt;
    }
    DWORD error = ERROR_SUCCESS;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(nativePathOf(name));
    } while (calls.findNextFile(search, &found));
    // findNextFile returns false both at the end and on failure, so the reason is read here,
    // before findClose can overwrite it.
    error = ::GetLastError();
    calls.findClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        ::SetLastError(error);
        return std::nullopt;
    }
    // Byte order of the UTF-8 names, as on every system.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qxfile
