// The scratch directory of the Windows tests: a directory of its own under
// the system's temporary directory, removed with everything in it.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zeljixo::testsupport {

class WindowsScratchDirectory {
public:
    explicit WindowsScratchDirectory(const std::string& prefix = "zeljixo") {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++));
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        std::filesystem::create_directories(path_);
    }
    ~WindowsScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WindowsScratchDirectory(const WindowsScratchDirectory&) = delete;
    WindowsScratchDirectory& operator=(const WindowsScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zeljixo::testsupport
