// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>

namespace zeljixo::test {

class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    // Its full path with links resolved, as a program running in it sees it.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace zeljixo::test
