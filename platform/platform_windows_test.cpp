// The Windows seam: library loading and its errors, the environment as the
// process block holds it, the program's path, the console and the event log.
#include <windows.h>

#include <io.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace zeljixo::platform {
namespace {

namespace fs = std::filesystem;

// value() throws when the text is not well-formed UTF-8, so a bad literal ends the test instead of
// passing on as an empty path.
std::u16string wide(const std::string& text) { return utf8ToUtf16(text).value(); }

// Copies unit by unit without decoding. That is enough because wchar_t has 16 bits on Windows, so
// surrogate pairs survive as they are.
std::u16string wideOf(const fs::path& path) {
    const std::wstring native = path.wstring();
    return {native.begin(), native.end()};
}

// A directory of its own under the system's temporary directory.
class ScratchDirectory {
public:
    ScratchDirectory() {
        // The process id separates test programs running at the same time, the counter the
        // directories of one process: process 1234 gets zeljixo-test-1234-0, then
        // zeljixo-test-1234-1.
        path_ = fs::temp_directory_path() / ("zeljixo-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                             std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~ScratchDirectory() {
        // A destructor must not throw, so a failed removal, such as a file still open, goes into
        // the error code and the directory stays behind.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    static inline int counter = 0;
    fs::path path_;
};

// --- libraries and errors -----------------------------------------------------

TEST(WindowsLibraries, AMissingFileIsTheLoadersModuleNotFound) {
    ScratchDirectory scratch;
    EXPECT_EQ(loadLibrary(wideOf(scratch.path() / "qxmk.dll")), nullptr);
    // The code is read again below for the message, so the test relies on lastError() not clearing
    // it.
    EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ERROR_MOD_NOT_FOUND));
    // One line, a sentence with its period and blank: the kernel search cuts
    // them off.
    const std::string message = systemMessage(lastError());
    // Must stop the test here: with fewer than two characters, size() - 2 would wrap around and
    // substr would throw.
    ASSERT_GE(message.size(), 2u);
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_EQ(message.substr(message.size() - 2), ". ");
}

// Here the file exists, so the loader gets as far as its contents. The error must differ from the
// one for a missing file.
TEST(WindowsLibraries, AFileThatIsNoLibraryIsABadImage) {
    ScratchDirectory scratch;
    const fs::path file = scratch.path() / "qxmk.dll";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file.
    std::ofstream(file) << "not a library";
    EXPECT_EQ(loadLibrary(wideOf(file)), nullptr);
    EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ERROR_BAD_EXE_FORMAT));
    EXPECT_FALSE(systemMessage(lastError()).empty());
}

TEST(WindowsLibraries, LoadsFindsAndFrees) {
    // TEST_LIBRARY has to be UTF-8 text, since wide() decodes it.
    const LibraryHandle library = loadLibrary(wide(TEST_LIBRARY));
    ASSERT_NE(library, nullptr);
    void* entry = findSymbol(library, "zeljixoTestEntry");
    ASSERT_NE(entry, nullptr);
    // The cast must match the exported function's real signature, no arguments and an int result.
    // Getting 42 back shows that the address leads to the function.
    EXPECT_EQ(reinterpret_cast<int (*)()>(entry)(), 42);

    // A failed lookup leaves the library loaded, so the handle can still be freed below.
    EXPECT_EQ(findSymbol(library, "qxBoot"), nullptr);
    EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));
    // Freed last, since entry points into the library and must not be called once it is unloaded.
    EXPECT_TRUE(freeLibrary(library));
    EXPECT_FALSE(freeLibrary(nullptr));
}

TEST(WindowsLibraries, ACodeWithoutAMessageHasNone) {
    // An unknown code gives an empty string, not some substitute text, so a caller can tell that
    // the system had nothing to say.
    EXPECT_EQ(systemMessage(0x2FFFFFFF), "");
}

TEST(WindowsLibraries, TheSystemsSeparatorAndSuffix) {
    EXPECT_EQ(kPathSeparator, u'\\');
    EXPECT_EQ(kLibrarySuffix, u".dll");
}

// --- environment --------------------------------------------------------------

std::wstring processBlockValue(const wchar_t* name) {
    // For test values shorter than 256 units: for a longer one the call returns the size needed,
    // not the length copied.
    std::array<wchar_t, 256> value{};
    // Asks Win32 directly, past the seam, so a setter and getter that merely agree on a private
    // copy would not pass.
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    // The length leaves out the terminator. A missing variable gives 0, and so an empty string.
    return {value.data(), length};
}

TEST(WindowsEnvironment, ValuesLiveInTheProcessBlock) {
    ASSERT_TRUE(setEnvironment("ZELJIXO_TEST_NARROW", "one"));
    EXPECT_EQ(processBlockValue(L"ZELJIXO_TEST_NARROW"), L"one");
    EXPECT_EQ(getEnvironment("ZELJIXO_TEST_NARROW"), "one");

    // Accented letters together with a Chinese character fit no single-byte code page, so a detour
    // through narrow text would show.
    ASSERT_TRUE(setEnvironmentWide(u"ZELJIXO_TEST_WIDE", u"d\u00E9j\u00E0 \u4E2D"));
    EXPECT_EQ(processBlockValue(L"ZELJIXO_TEST_WIDE"), L"d\u00E9j\u00E0 \u4E2D");
    std::array<char16_t, 16> buffer{};
    const WideValue value = getEnvironmentWide(u"ZELJIXO_TEST_WIDE", buffer);
    ASSERT_EQ(value.state, ValueState::fits);
    EXPECT_EQ(std::u16string(buffer.data(), value.length), u"d\u00E9j\u00E0 \u4E2D");
    // length counts units without the terminator: the text has 6, so the terminator is at index 6.
    EXPECT_EQ(buffer[value.length], u'\0');

    // A null value removes the variable; reading it then gives nullopt, not an empty string.
    ASSERT_TRUE(setEnvironment("ZELJIXO_TEST_NARROW", nullptr));
    EXPECT_EQ(getEnvironment("ZELJIXO_TEST_NARROW"), std::nullopt);
}

TEST(WindowsEnvironment, EmptyIsSetAndMissingIsNot) {
    // Filled with x so that the terminator found at index 0 must have been written by the call.
    std::array<char16_t, 4> buffer{u'x', u'x', u'x', u'x'};
    // Set through Win32 itself, so the case does not depend on how the seam's own setters treat an
    // empty value.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ZELJIXO_TEST_EMPTY", L""));
    // Win32 returns length 0 for an empty variable and for a missing one, so the length alone
    // cannot decide between fits and notSet.
    const WideValue empty = getEnvironmentWide(u"ZELJIXO_TEST_EMPTY", buffer);
    EXPECT_EQ(empty.state, ValueState::fits);
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(getEnvironment("ZELJIXO_TEST_EMPTY"), "");

    EXPECT_EQ(getEnvironmentWide(u"ZELJIXO_TEST_NEVER_SET", buffer).state, ValueState::notSet);
    EXPECT_EQ(getEnvironment("ZELJIXO_TEST_NEVER_SET"), std::nullopt);
}

TEST(WindowsEnvironment, AValueFitsOnlyWithItsTerminator) {
    ASSERT_TRUE(setEnvironment("ZELJIXO_TEST_FIT", "abc"));
    // "abc" takes 3 units plus the terminator, exactly the 4 there are.
    std::array<char16_t, 4> exact{};
    EXPECT_EQ(getEnvironmentWide(u"ZELJIXO_TEST_FIT", exact).state, ValueState::fits);

    // The three letters alone would fit, but not their terminator. The result is tooLong, and the
    // x shows that no cut-off value was left behind.
    std::array<char16_t, 3> tooSmall{u'x', u'x', u'x'};
    EXPECT_EQ(getEnvironmentWide(u"ZELJIXO_TEST_FIT", tooSmall).state, ValueState::tooLong);
    EXPECT_EQ(tooSmall[0], u'x');  // untouched
}

TEST(WindowsEnvironment, ALongNarrowValueComesBackWhole) {
    // The narrow getter takes no buffer from the caller, so it has to find room for all 1000
    // characters itself.
    const std::string longValue(1000, 'v');
    ASSERT_TRUE(setEnvironment("ZELJIXO_TEST_LONG", longValue.c_str()));
    EXPECT_EQ(getEnvironment("ZELJIXO_TEST_LONG"), longValue);
}

// --- the program --------------------------------------------------------------

TEST(WindowsProgram, ItsPathIsTheExecutablesFullPath) {
    const std::u16string path = programPath();
    ASSERT_FALSE(path.empty());
    const std::u16string name = u"platform_windows_test.exe";
    // Strictly longer, so that the index of the character before the name, size() - name.size() -
    // 1, cannot wrap below zero.
    ASSERT_GT(path.size(), name.size());
    // Tied to the executable's file name: renaming the test program means changing this literal
    // too.
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    // The separator shows that the name is whole and not the tail of a longer one.
    EXPECT_EQ(path[path.size() - name.size() - 1], u'\\');
}

// --- memory -------------------------------------------------------------------

TEST(WindowsHeap, ZeroFilledBlocksAreZero) {
    auto* block = static_cast<unsigned char*>(allocateHeap(64, true));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0) << i;
    freeHeap(block);
    // Freeing null must be harmless, so cleanup code needs no test of its own.
    freeHeap(nullptr);
}

// --- console ------------------------------------------------------------------

// Puts a standard handle back when the test ends.
class StandardHandleRestorer {
public:
    // Saves the handle in force at construction, so it must be created before the test calls
    // SetStdHandle.
    explicit StandardHandleRestorer(DWORD which) : which_(which), saved_(::GetStdHandle(which)) {}
    // Restores without closing the handle it replaces; that one stays with the test that opened
    // it.
    ~StandardHandleRestorer() { ::SetStdHandle(which_, saved_); }

private:
    DWORD which_;
    HANDLE saved_;
};

TEST(WindowsConsole, TheErrorTextGoesToTheStandardErrorHandle) {
    ScratchDirectory scratch;
    const fs::path file = scratch.path() / "stderr.txt";
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    {
        // The inner scope puts the old handle back before the file's handle is closed, so standard
        // error does not go on naming a closed handle.
        const StandardHandleRestorer restorer(STD_ERROR_HANDLE);
        ::SetStdHandle(STD_ERROR_HANDLE, handle);
        // Opened after the redirection, since it is the handle in force now that the text should
        // reach.
        const ErrorConsole console = ErrorConsole::open();
        ASSERT_TRUE(console.usable());
        // 7 is six letters and the line feed; the literal's terminator is left out.
        EXPECT_TRUE(console.write(std::span<const char>("failed\n", 7)));
    }
    ::CloseHandle(handle);
    // Binary, because text mode would turn a carriage return and line feed into a plain line feed
    // and hide a changed line ending.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "failed\n");
}

TEST(WindowsConsole, AClosedStandardErrorFallsBackToTheConsoleDevice) {
    const StandardHandleRestorer restorer(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_ERROR_HANDLE, INVALID_HANDLE_VALUE);
    // Whether "CONOUT$" opens depends on the process having a console; with
    // or without one, the object says whether it can write and never
    // writes to the invalid handle.
    const HANDLE conout = ::CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // The test probes the device itself and expects the same answer from the seam, so it holds on
    // a desktop and on a build machine without a console.
    const bool haveConsole = conout != INVALID_HANDLE_VALUE;
    if (haveConsole) ::CloseHandle(conout);
    const ErrorConsole console = ErrorConsole::open();
    EXPECT_EQ(console.usable(), haveConsole);
    EXPECT_EQ(console.write(std::span<const char>("\n", 1)), haveConsole);
}

// In a process of its own, since the fill holds for the process: a closed
// standard error leads to NUL, and the failure text still takes the console
// device, not NUL. Exits 0 when so.
[[noreturn]] void fillTheStandardErrorAndOpenTheErrorConsole() {
    ::_close(2);
    fillClosedStandardDescriptors();
    // A closed descriptor gives a negative value here, so this tells that descriptor 2 is open
    // again.
    const bool filled = ::_get_osfhandle(2) >= 0;
    const HANDLE conout = ::CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool haveConsole = conout != INVALID_HANDLE_VALUE;
    if (haveConsole) ::CloseHandle(conout);
    // Without a console the object must be unusable, even though descriptor 2 now leads somewhere;
    // being usable then would mean it had taken NUL.
    const bool console = ErrorConsole::open().usable() == haveConsole;
    // The exit status carries the verdict, since an expectation failing in this child process
    // would not reach the parent's results.
    std::_Exit(filled && console ? 0 : 1);
}

TEST(WindowsConsole, AClosedStandardErrorLeadsToNulAndTheFailureTextToTheConsole) {
    EXPECT_EXIT(fillTheStandardErrorAndOpenTheErrorConsole(), ::testing::ExitedWithCode(0), "");
}

TEST(WindowsConsole, StandardOutputAndInputThroughPipes) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // One pipe joins both ends: what goes to standard output comes back as standard input.
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    {
        const StandardHandleRestorer output(STD_OUTPUT_HANDLE);
        const StandardHandleRestorer input(STD_INPUT_HANDLE);
        ::SetStdHandle(STD_OUTPUT_HANDLE, writeEnd);
        ::SetStdHandle(STD_INPUT_HANDLE, readEnd);
        // Written and read on the same thread, so the text must fit the pipe's buffer; a larger
        // write would wait for a reader that never gets its turn.
        ASSERT_TRUE(writeStandardOutput(std::span<const char>("secret\r\n", 8)));
        ::CloseHandle(writeEnd);
        std::array<char, 32> buffer{};
        // The read returns the 8 bytes waiting and does not hold out for the full 32. They remain
        // readable although the write end is already closed.
        EXPECT_EQ(readStandardInput(buffer), 8u);
        EXPECT_EQ(std::string(buffer.data(), 8), "secret\r\n");
        // The writer is gone: the end of the input, not a failure.
        EXPECT_EQ(readStandardInput(buffer), 0u);
        // A pipe has no console mode to change, and no echo to suppress.
        EXPECT_FALSE(setConsoleEcho(false));
        // On a pipe the guard is merely inactive, so reading from redirected input can go on.
        const EchoSuppression noEcho;
        EXPECT_FALSE(noEcho.active());
    }
    ::CloseHandle(readEnd);
}

// --- event log ----------------------------------------------------------------

TEST(WindowsEventLog, TheCurrentUserIsItsSecurityIdentifier) {
    const auto user = currentUser();
    ASSERT_TRUE(user);
    // Must hold before the Win32 checks below, which read through the pointer to the first byte.
    ASSERT_FALSE(user->securityId.empty());
    // Win32 declares the parameter without const but only reads the identifier, hence the cast.
    EXPECT_TRUE(::IsValidSid(const_cast<std::byte*>(user->securityId.data())));
    // The buffer is exactly as long as the identifier, with no spare bytes at its end.
    EXPECT_EQ(::GetLengthSid(const_cast<std::byte*>(user->securityId.data())), user->securityId.size());
}

TEST(WindowsEventLog, AnEventIsWrittenUnderTheSource) {
    const EventSource source = registerEventSource(nullptr, "Zel");
    ASSERT_NE(source, nullptr);
    const auto user = currentUser();
    // The header holds a pointer into user, which must therefore outlive both reports. Without a
    // user the pointer is null and the event is still expected to go out.
    const EventHeader header{kEventError, 0, 0xC0000960, user ? &*user : nullptr};
    const char* strings[] = {"a test record"};
    EXPECT_TRUE(reportEvent(source, header, strings, {}));
    const char16_t* wideStrings[] = {u"a test record"};
    EXPECT_TRUE(reportEventWide(source, header, wideStrings, {}));
    // Closed after both reports, since the narrow and the wide call share the one source.
    EXPECT_TRUE(deregisterEventSource(source));
    EXPECT_FALSE(deregisterEventSource(nullptr));
}

}  // namespace
}  // namespace zeljixo::platform
