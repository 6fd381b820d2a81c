#include "runtime/kernel/shared_library.h"

#include <algorithm>
#include <utility>

#include "runtime/kernel/environment.h"

namespace qxrt {

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SharedLibrary::~SharedLibrary() { close(); }

std::string libraryPathText() { return environmentValue("QXPATH").value_or(""); }

std::vector<std::string> libraryDirectories() {
    std::vector<std::string> directories;
    const std::string list = libraryPathText();
    std::size_t start = 0;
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
        std::string path = libraryFileIn(directory, name);
        if (fileExists(path)) return path;
    }
    return {};
}

}  // namespace qxrt
