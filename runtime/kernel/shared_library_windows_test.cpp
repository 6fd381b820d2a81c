// The kernel's Windows parts that find and load modules: paths, its own
// directory, and the environment that the start-up code writes.
#include <windows.h>

#include <gtest/gtest.h>

#include "runtime/kernel/environment.h"
#include "runtime/kernel/shared_library.h"
#include "runtime/kernel/system_info.h"

namespace qxrt {
namespace {

TEST(WindowsModules, LibraryFilesTakeTheSystemsSeparatorAndSuffix) {
    struct Case {
        const char* directory;
        const char* path;
    };
    for (const Case& c : {Case{"C:\\zel\\core\\zelext", "C:\\zel\\core\\zelext\\qxecradl.dll"},
                          Case{"C:\\zel\\", "C:\\zel\\qxecradl.dll"},
                          Case{"C:/zel/", "C:/zel/qxecradl.dll"}}) {
        EXPECT_EQ(libraryFileIn(c.directory, "qxecradl"), c.path) << c.directory;
    }
}

TEST(WindowsModules, TheKernelsDirectoryIsThatOfTheModuleHoldingIt) {
    // Linked into this test program, the kernel's code lies in the program.
    wchar_t file[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, file, MAX_PATH);
    std::wstring program(file, length);
    program.resize(program.find_last_of(L'\\'));
    const std::string directory = kernelDirectory();
    EXPECT_EQ(std::wstring(directory.begin(), directory.end()), program);
    EXPECT_TRUE(fileExists(directory));
    EXPECT_FALSE(fileExists(directory + "\\no-such-module.dll"));
}

TEST(WindowsModules, AModuleThatDoesNotLoadSaysWhy) {
    std::string reason;
    const SharedLibrary library = SharedLibrary::open(kernelDirectory() + "\\no-such-module.dll", reason);
    EXPECT_FALSE(library);
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(reason.back(), ' ');
}

TEST(WindowsModules, QxpathIsReadFromTheProcessBlock) {
    // The start-up code sets QXPATH with SetEnvironmentVariableW, after the C
    // runtime took its copy of the environment.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QXPATH", L"C:\\one;;C:\\t\u00E9st"));
    EXPECT_EQ(libraryPathText(), "C:\\one;;C:\\t\xC3\xA9st");
    const std::vector<std::string> directories = libraryDirectories();
    ASSERT_GE(directories.size(), 2u);
    EXPECT_EQ(directories[0], "C:\\one");
    EXPECT_EQ(directories[1], "C:\\t\xC3\xA9st");
    ::SetEnvironmentVariableW(L"QXPATH", nullptr);
    EXPECT_EQ(environmentValue("QXPATH"), std::nullopt);
}

TEST(WindowsSystemInfo, TheUserAndHostHaveNames) {
    EXPECT_FALSE(currentUserName().empty());
    EXPECT_FALSE(localHostName().empty());
}

}  // namespace
}  // namespace qxrt
