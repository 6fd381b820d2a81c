// Each catalog library of the Windows tree carries a version resource whose
// internal name is the library's name and whose file name is that name with
// ".dll", as the system's own version calls read it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kCatalogs[] = {"lexaen", "lexait", "lexaes", "lexaja", "lexako", "lexazh", "lexazt", "lexben",
                                 "lexbit", "lexbes", "lexbfr", "lexbja", "lexbko", "lexbzh", "lexbzt"};

std::wstring widen(const std::string& text) { return {text.begin(), text.end()}; }

// A string of the resource's US English, Unicode table; empty when absent.
std::wstring versionString(const std::vector<char>& block, const wchar_t* key) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value || length == 0) return {};
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(WindowsCatalogs, EachLibraryNamesItselfInItsVersionResource) {
    for (const char* catalog : kCatalogs) {
        const std::wstring file = widen(std::string(ZELJIXO_EXT_DIR) + "/" + catalog + ".dll");
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
        ASSERT_GT(size, 0u) << catalog;
        std::vector<char> block(size);
        ASSERT_TRUE(::GetFileVersionInfoW(file.c_str(), 0, size, block.data())) << catalog;
        EXPECT_EQ(versionString(block, L"InternalName"), widen(catalog));
        EXPECT_EQ(versionString(block, L"OriginalFilename"), widen(catalog) + L".dll");
        EXPECT_FALSE(versionString(block, L"FileVersion").empty()) << catalog;
        EXPECT_FALSE(versionString(block, L"CompanyName").empty()) << catalog;
        EXPECT_FALSE(versionString(block, L"ProductName").empty()) << catalog;
    }
}

}  // namespace
