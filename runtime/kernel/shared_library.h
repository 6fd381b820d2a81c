// A loaded shared library (a module or a catalog library) that unloads
// itself when its owner lets it go. Paths are UTF-8; the loading itself is the
// system's (shared_library_posix.cpp, shared_library_windows.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qxrt {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // An empty library and the loader's reason when the file does not load.
    // A file cut short is refused before the loader maps any of it.
    static SharedLibrary open(const std::string& path, std::string& reason);

    explicit operator bool() const { return handle_ != nullptr; }
    // Null when the library has no such export.
    void* symbol(const char* name) const;

private:
    void close();

    void* handle_ = nullptr;
};

// The directories of QXPATH, in order: a ';'-separated list, runs of ';' and
// empty entries skipped; then the kernel library's own directory.
std::vector<std::string> libraryDirectories();
// The directory the kernel library was loaded from; empty when unknown.
std::string kernelDirectory();
// The QXPATH text as it stands, for failure reasons.
std::string libraryPathText();

// The first "<dir>/<name>.so" ("<dir>\\<name>.dll" on Windows) of those
// directories that exists; empty when none does.
std::string findLibrary(std::string_view name);

// The file of a library of that name in a directory, and whether a file is
// there: the system's separator and suffix (shared_library_*.cpp).
std::string libraryFileIn(const std::string& directory, std::string_view name);
bool fileExists(const std::string& path);

}  // namespace qxrt
