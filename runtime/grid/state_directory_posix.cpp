// Where the local grid keeps its state on POSIX, and what makes its job IDs
// unique there.
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "runtime/grid/state_directory.h"
#include "runtime/grid/system_calls.h"

namespace qxgrid {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string configuredStateRoot() {
    if (std::string root = environment("ZELJIXO_GRID_STATE"); !root.empty()) return root;
    if (std::string xdg = environment("XDG_STATE_HOME"); !xdg.empty()) return xdg + "/zeljixo-grid";
    return environment("HOME") + "/.local/state/zeljixo-grid";
}

}  // namespace

std::string defaultStateRoot() {
    // The runner hands paths below the root to a job that runs in another
    // directory: they must not depend on the current one.
    std::string root = configuredStateRoot();
    if (root.front() == '/') return root;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(root, error);
    return error ? root : absolute.lexically_normal().string();
}

FileError makeDirectories(const std::string& path) {
    const SystemCalls& calls = systemCalls();
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string prefix = path.substr(0, at);
        if (!prefix.empty() && calls.mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return {prefix, errnoText(errno)};
        }
        if (at == std::string::npos) return {};
    }
}

std::uint32_t systemRandom() {
    std::uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
    // Without the kernel's source the time and the process still differ.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint32_t>(now.tv_nsec) ^ (static_cast<std::uint32_t>(getpid()) << 16);
}

}  // namespace qxgrid
