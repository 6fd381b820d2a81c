/*
 * Builds a tree that tests can damage while the built one stays intact. The program is a real copy
 * and the parts are links.
 */
#include "tests/e2e/copied_tree.h"

namespace zeljixo::test {

namespace fs = std::filesystem;

CopiedTree::CopiedTree(const fs::path& tree) : tree_(tree) {
    fs::copy_file(tree / "zeljixo", program());
    const fs::path parts = top_ / "core" / "zelext";
    fs::create_directories(parts);
    for (const fs::directory_entry& entry : fs::directory_iterator(tree / "core" / "zelext")) {
        fs::create_symlink(entry.path(), parts / entry.path().filename());
    }
}

void CopiedTree::remove(const std::string& name) { fs::remove(part(name)); }

void CopiedTree::cut(const std::string& name, std::uintmax_t size) {
    // The link must go first: resizing through it would cut the built file itself. The cut then
    // works on a fresh copy from tree_.
    remove(name);
    fs::copy_file(tree_ / "core" / "zelext" / name, part(name));
    fs::resize_file(part(name), size);
}

std::uintmax_t CopiedTree::builtSize(const std::string& name) const {
    return fs::file_size(tree_ / "core" / "zelext" / name);
}

}  // namespace zeljixo::test
