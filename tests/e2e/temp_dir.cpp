/*
 * Creates a uniquely named directory on construction and deletes its tree on destruction.
 */
#include "tests/e2e/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace zeljixo::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zeljixo-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // With an error_code, a failed removal does not throw from the destructor.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace zeljixo::test
