// Where the local grid keeps its state on Windows (the user's local
// application data), and what makes its job IDs unique there.
#include <windows.h>

#include <bcrypt.h>

#include <filesystem>
#include <system_error>

#include "runtime/grid/local_files.h"
#include "runtime/grid/state_directory.h"
#include "runtime/grid/windows_text.h"
#include "runtime/kernel/environment.h"

namespace qxgrid {
namespace {

std::string configuredStateRoot() {
    if (const auto root = qxrt::environmentValue("ZELJIXO_GRID_STATE"); qxrt::hasValue(root)) return *root;
    if (const auto local = qxrt::environmentValue("LOCALAPPDATA"); qxrt::hasValue(local)) {
        return *local + "\\zeljixo-grid";
    }
    return qxrt::environmentValue("USERPROFILE").value_or("") + "\\AppData\\Local\\zeljixo-grid";
}

}  // namespace

std::string defaultStateRoot() {
    // The runner hands paths below the root to a job that runs in another
    // directory: they must not depend on the current one.
    const std::wstring root = wideOf(configuredStateRoot());
    wchar_t absolute[32768];
    const DWORD length = ::GetFullPathNameW(root.c_str(), 32768, absolute, nullptr);
    return length > 0 && length < 32768 ? utf8Of({absolute, length}) : utf8Of(root);
}

// Each missing directory is made with the user's rights alone.
FileError makeDirectories(const std::string& path) {
    const std::filesystem::path whole = fileSystemPath(path);
    std::filesystem::path prefix;
    for (const std::filesystem::path& part : whole) {
        prefix /= part;
        if (!prefix.has_relative_path()) continue;  // the root
        const std::u8string text = prefix.u8string();
        std::string error;
        const std::string directory(text.begin(), text.end());
        // A share's name cannot be made, but it is there.
        if (createPrivateDirectory(directory, &error) == Creation::failed && !isDirectoryPath(directory)) {
            return {directory, error};
        }
    }
    return {};
}

std::uint32_t systemRandom() {
    std::uint32_t value = 0;
    if (BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                                         BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        return value;
    }
    // Without the system's source the time and the process still differ.
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return static_cast<std::uint32_t>(now.QuadPart) ^ (static_cast<std::uint32_t>(::GetCurrentProcessId()) << 16);
}

}  // namespace qxgrid
