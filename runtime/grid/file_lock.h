// An exclusive lock on a small file of the local grid's state, held for as
// long as the object lives (flock on POSIX, LockFileEx on Windows; both let
// go when the process dies). The file is made when it is missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qxgrid {

class FileLock {
public:
    enum class Wait { untilFree, no };

    FileLock(const std::string& path, Wait wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }
    // The locked file's content (a short text), read and replaced whole.
    std::optional<std::string> content() const;
    bool replaceContent(std::string_view text) const;

private:
    // A descriptor on POSIX, a HANDLE on Windows; -1 is neither.
    std::intptr_t handle_ = -1;
    bool held_ = false;
};

}  // namespace qxgrid
