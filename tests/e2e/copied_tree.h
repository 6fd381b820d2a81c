// A copy of the runnable tree in a temporary directory, for tests that damage
// a part of it: the program is copied (it finds its kernel beside itself),
// the files of core/zelext are links to the built ones until a test replaces,
// cuts or removes one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/e2e/temp_dir.h"

namespace zeljixo::test {

class CopiedTree {
public:
    explicit CopiedTree(const std::filesystem::path& tree);

    std::filesystem::path program() const { return top_ / "zeljixo"; }
    std::filesystem::path part(const std::string& name) const { return top_ / "core" / "zelext" / name; }

    void remove(const std::string& name);
    // The part becomes a copy of its first size bytes.
    void cut(const std::string& name, std::uintmax_t size);
    // The built part's size.
    std::uintmax_t builtSize(const std::string& name) const;

private:
    std::filesystem::path tree_;
    TempDir top_;
};

}  // namespace zeljixo::test
