// What the boot tests share: the test libraries, a clean environment for the
// search, and a record of the libraries the search tried.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "boot/kernel_boot.h"
#include "platform/system_calls_posix.h"

namespace zeljixo::testing {

namespace fs = std::filesystem;

// Directories of test libraries, each holding its kernel under the name the
// search looks for.
inline const fs::path kTestLibs = BOOT_TESTLIBS_DIR;
inline const fs::path kGoodKernelDir = kTestLibs / "good";         // qxmk.so and qxmkd.so
inline const fs::path kNoEntryKernelDir = kTestLibs / "noentry";   // no qxBoot
inline const fs::path kRefusingKernelDir = kTestLibs / "refusing"; // qxBoot fails
inline const fs::path kFakeCradle = kTestLibs / "cradle" / "qxecradl.so";

// Every variable the search reads or the boot options write.
inline const char* const kSearchVariables[] = {
    "QXMK", "QXPATH", "QXDEBUG", "CMDLINE_QXPATH", "QX_RTRACE_ON", "QX_CMDLINE_OPTIONS", "QXPHAT",
    "QX_OPTIONS", "WHICHQX", "QXMKNAME", "FAKE_KERNEL_LOG", "FAKE_KERNEL_HOLDS_CRADLE",
    "FAKE_CRADLE_LIBRARY", "FAKE_CRADLE_STATUS", "FAKE_KERNEL_REFUSAL",
};

inline void clearSearchVariables() {
    for (const char* name : kSearchVariables) ::unsetenv(name);
}

inline std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Leaves the environment and the system-call table as it found them.
class BootTestScope {
public:
    BootTestScope() { clearSearchVariables(); }
    ~BootTestScope() {
        clearSearchVariables();
        platform::systemCalls() = platform::realSystemCalls();
    }
};

// The libraries the loader was asked for, in order.
inline std::vector<std::string>& loadsTried() {
    static std::vector<std::string> tried;
    return tried;
}
inline void recordLoads() {
    loadsTried().clear();
    platform::systemCalls().dlopen = [](const char* file, int mode) {
        loadsTried().emplace_back(file);
        return ::dlopen(file, mode);
    };
}

// The program path that the search sees (a seam-level readlink of /proc/self/exe).
inline std::string& pretendedProgram() {
    static std::string path;
    return path;
}
inline void pretendProgramIs(const std::string& path) {
    pretendedProgram() = path;
    platform::systemCalls().readlink = [](const char*, char* buffer, std::size_t size) -> ssize_t {
        const std::string& program = pretendedProgram();
        const std::size_t length = std::min(program.size(), size);
        program.copy(buffer, length);
        return static_cast<ssize_t>(length);
    };
}

inline bool isLoaded(const fs::path& library) {
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    ::dlclose(handle);
    return true;
}

// An argument vector over words in the form of the process entry arguments:
// a pointer to each word, then a null. The pointers stay valid while it lives.
class ArgumentWords {
public:
    explicit ArgumentWords(std::vector<std::string> words) : words_(std::move(words)) {
        for (std::string& word : words_) pointers_.push_back(word.data());
        pointers_.push_back(nullptr);
    }
    ArgumentWords(const ArgumentWords&) = delete;
    ArgumentWords& operator=(const ArgumentWords&) = delete;

    std::int64_t count() const { return static_cast<std::int64_t>(words_.size()); }
    char** vector() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

inline std::u16string wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

}  // namespace zeljixo::testing
