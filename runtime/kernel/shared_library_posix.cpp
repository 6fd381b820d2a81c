// Shared libraries on POSIX: dlopen, and the kernel's own file from dladdr.
#include <dlfcn.h>
#include <unistd.h>

#include "platform/library_image.h"
#include "runtime/kernel/shared_library.h"

namespace qxrt {

void SharedLibrary::close() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
}

SharedLibrary SharedLibrary::open(const std::string& path, std::string& reason) {
    SharedLibrary library;
    // A file cut short would end the process inside the loader (SIGBUS).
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

std::string kernelDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&kernelDirectory), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

std::string libraryFileIn(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.back() != '/') path.push_back('/');
    path.append(name).append(".so");
    return path;
}

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace qxrt
