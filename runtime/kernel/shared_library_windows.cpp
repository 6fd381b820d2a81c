// Shared libraries on Windows: LoadLibraryW, and the kernel's own file from
// the module that holds this code.
#include <windows.h>

#include <vector>

#include "runtime/kernel/shared_library.h"
#include "runtime/kernel/system_error.h"
#include "runtime/kernel/utf.h"

namespace qxrt {
namespace {

// wchar_t has 16 bits on Windows, so each UTF-16 unit fits one wchar_t and surrogate pairs stay
// intact.
std::wstring widePath(const std::string& path) {
    const std::u16string wide = utf8ToUtf16(path);
    return {wide.begin(), wide.end()};
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

void SharedLibrary::close() {
    if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
    // The cleared handle makes a second close do nothing.
    handle_ = nullptr;
}

SharedLibrary SharedLibrary::open(const std::string& path, std::string& reason) {
    SharedLibrary library;
    library.handle_ = ::LoadLibraryW(widePath(path).c_str());
    // The error code is read right after the failed load, before another system call can replace
    // it.
    if (!library.handle_) reason = systemErrorText(::GetLastError());
    return library;
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ ? reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

std::string kernelDirectory() {
    HMODULE self = nullptr;
    // The function's address takes the place of a module name, and the unchanged reference count
    // means that self is borrowed and needs no FreeLibrary.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&kernelDirectory), &self)) {
        return {};
    }
    std::vector<wchar_t> file(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = ::GetModuleFileNameW(self, file.data(), static_cast<DWORD>(file.size()));
        if (length == 0) return {};
        // GetModuleFileNameW returns the full buffer size when it truncates, so only a smaller
        // length means a whole path. The buffer doubles from 260 through 520 and so on to 33280; a
        // path that does not fit even there gives an empty result.
        if (length < file.size()) break;
        if (file.size() >= 32768) return {};
        file.resize(file.size() * 2);
    }
    const std::string path = utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(file.data()), length));
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string{} : path.substr(0, separator);
}

std::string libraryFileIn(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (!isSeparator(path.back())) path.push_back('\\');
    path.append(name).append(".dll");
    return path;
}

bool fileExists(const std::string& path) {
    // Directories have attributes too, so the answer is also true for a directory.
    return ::GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace qxrt
