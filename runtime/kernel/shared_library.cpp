/*
 * Opens POSIX shared libraries with dlopen and works out where to look for them. open checks the
 * file's image before the loader sees it and returns an object that owns the handle; the
 * destructor and move assignment give that handle back with dlclose, so a pointer from symbol must
 * not be used once its owner is gone. findLibrary takes its search order from libraryDirectories,
 * QXPATH entries first and the kernel's own directory last, and returns the first existing path,
 * ready to be passed to open.
 */
#include "runtime/kernel/shared_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/library_image.h"

namespace qxrt {

SharedLibrary::~SharedLibrary() {
    if (handle_) ::dlclose(handle_);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        // The library held so far is released first, or its handle would be lost; the
        // self-assignment test keeps an object from closing the handle it is to keep.
        if (handle_) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SharedLibrary SharedLibrary::open(const std::string& path, std::string& reason) {
    SharedLibrary library;
    using zeljixo::platform::LibraryImage;
    if (zeljixo::platform::checkLibraryImage(path.c_str()) == LibraryImage::cutShort) {
        reason = zeljixo::platform::kCutShortReason;
        return library;
    }
    // RTLD_LOCAL: modules must not resolve each other's symbols by accident.
    library.handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle_) {
        const char* error = ::dlerror();
        reason = error ? error : "the library could not be loaded";
    }
    return library;
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

std::string libraryPathText() {
    const char* value = std::getenv("QXPATH");
    return value ? value : "";
}

std::string kernelDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&kernelDirectory), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

std::vector<std::string> libraryDirectories() {
    std::vector<std::string> directories;
    const std::string list = libraryPathText();
    std::size_t start = 0;
    // For "a;;b" the pieces start at 0, 2 and 3; the middle one has end equal to start and is
    // dropped, and start = 5 ends the loop.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) directories.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    // A kernel found through -setqxpath or QXMK still finds the modules and
    // catalogs that were installed beside it.
    std::string own = kernelDirectory();
    if (!own.empty() && std::find(directories.begin(), directories.end(), own) == directories.end())
        directories.push_back(std::move(own));
    return directories;
}

std::string findLibrary(std::string_view name) {
    for (const std::string& directory : libraryDirectories()) {
        std::string path = directory;
        if (path.back() != '/') path.push_back('/');
        path.append(name).append(".so");
        // F_OK tests existence only, so a file that open would refuse still ends the search and
        // later directories are not tried.
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    return {};
}

}  // namespace qxrt
