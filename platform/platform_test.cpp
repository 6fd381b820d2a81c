// The POSIX seam: what the start-up code relies on, and what the table of
// system calls lets tests make fail.
#include "platform/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gnu/lib-names.h>
#include <link.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/library_image.h"
#include "platform/system_calls_posix.h"
#include "tests/support/scratch.h"

namespace zeljixo::platform {
namespace {

namespace fs = std::filesystem;

using testsupport::ScratchDirectory;

// value() throws on text that is not UTF-8, so a bad argument fails the test here instead of
// handing the loader a wrong path.
std::u16string wide(const std::string& text) { return utf8ToUtf16(text).value(); }

// --- text ---------------------------------------------------------------------

TEST(TextEncoding, RoundTripsEveryPlane) {
    // The characters take 1, 2, 3 and 4 bytes. The last lies above U+FFFF and becomes a surrogate
    // pair, so these 10 bytes turn into 5 UTF-16 units and back.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e acute, euro, emoji
    const auto converted = utf8ToUtf16(text);
    ASSERT_TRUE(converted);
    EXPECT_EQ(*converted, std::u16string(u"a\u00E9\u20AC\U0001F600"));
    EXPECT_EQ(utf16ToUtf8(*converted), text);
}

TEST(TextEncoding, RefusesMalformedUtf8) {
    const char* malformed[] = {
        "\xC0\x80",          // overlong NUL
        "\xE0\x80\xAF",      // overlong '/'
        "\xED\xA0\x80",      // an encoded surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xE2\x82",          // cut short
        "\x80",              // a continuation byte alone
        "\xFF",              // never a UTF-8 byte
        "ok\xC3",            // cut short at the end
    };
    for (const char* text : malformed) EXPECT_FALSE(utf8ToUtf16(text)) << testing::PrintToString(text);
}

TEST(TextEncoding, RefusesLoneSurrogates) {
    EXPECT_FALSE(utf16ToUtf8(std::u16string(1, char16_t(0xD800))));
    EXPECT_FALSE(utf16ToUtf8(std::u16string(1, char16_t(0xDC00))));
    // A high surrogate needs a low one right after it. Here a letter follows, so a converter that
    // checked only for the end of the text would miss this case.
    EXPECT_FALSE(utf16ToUtf8(std::u16string{char16_t(0xD800), u'a'}));
}

// Paths and variable values are bytes: whatever they hold comes back as it was.
TEST(NativeText, CarriesEveryByteThereAndBack) {
    const char* texts[] = {
        "/opt/caf\xC3\xA9/zeljixo",  // UTF-8 converts as usual
        "/opt/caf\xE9/zeljixo",       // Latin-1
        "\xFF\xFE",
        "ok\xC3",
        "\xED\xA0\x80",   // an encoded surrogate is three bytes of their own
        "\xC0\x80",        // so is an overlong NUL
        "\xED\xB2\x80",   // the UTF-8 form of a stand-in
    };
    for (const char* text : texts) {
        const std::u16string wide = nativeToWide(text);
        EXPECT_EQ(wideToNative(wide), std::string(text)) << testing::PrintToString(text);
        // Of these texts only the first is valid UTF-8. For it both conversions must agree, so
        // byte-preserving text differs from the strict form only where the strict one refuses.
        if (const auto strict = utf8ToUtf16(text)) {
            EXPECT_EQ(wide, *strict);
        }
    }
    // A byte that cannot be converted becomes 0xDC00 plus its value: 0xE9 gives 0xDCE9. Valid
    // UTF-8 never yields a lone low surrogate, so the way back is unambiguous.
    EXPECT_EQ(nativeToWide("a\xE9"), (std::u16string{u'a', char16_t(0xDCE9)}));
}

TEST(NativeText, RefusesSurrogatesThatStandForNoByte) {
    EXPECT_FALSE(wideToNative(std::u16string(1, char16_t(0xD800))));
    EXPECT_FALSE(wideToNative(std::u16string(1, char16_t(0xDC7F))));
    EXPECT_EQ(wideToNative(std::u16string(1, char16_t(0xDC80))), std::string("\x80"));
    EXPECT_EQ(wideToNative(u"\U0001F600"), std::string("\xF0\x9F\x98\x80"));
}

// --- libraries and errors -----------------------------------------------------

TEST(Libraries, AFileThatDoesNotExistIsTheSystemsNoSuchFile) {
    EXPECT_EQ(loadLibrary(u"/nonexistent-dir/qxmk.so"), nullptr);
    // Callers can tell a missing file from one that is there but cannot be loaded: the first gives
    // ENOENT, and the next test insists that the second gives another code.
    EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ENOENT));
    EXPECT_EQ(systemMessage(lastError()), "No such file or directory");
}

// The failure text names the path tried; the message is the loader's reason
// alone, however long the path.
TEST(Libraries, AFileThatCannotBeLoadedGivesTheLoadersReasonWithoutThePath) {
    ScratchDirectory scratch;
    // Two nested names of 200 and 100 characters stay below the usual limit of 255 for one name,
    // yet make the whole path longer than 300.
    const fs::path longDirectory = scratch.path() / std::string(200, 'd') / std::string(100, 'e');
    fs::create_directories(longDirectory);
    for (const fs::path& directory : {scratch.path(), longDirectory}) {
        const fs::path file = directory / "qxmk.so";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the loader looks at it.
        std::ofstream(file) << "not a library";
        EXPECT_EQ(loadLibrary(wide(file.string())), nullptr);
        // The code is copied at once, since the calls that follow could replace the last error
        // before the message is looked up.
        const std::uint32_t code = lastError();
        EXPECT_NE(code, 0u);
        EXPECT_NE(code, static_cast<std::uint32_t>(ENOENT));
        const std::string message = systemMessage(code);
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find("qxmk.so"), std::string::npos) << message;
    }
}

TEST(Libraries, AMissingSymbolGivesTheLoadersReasonWithoutThePath) {
    // LIBC_SO is the C library's file name with its version. The process already uses that
    // library, so the load should succeed and only the symbol lookup is left to fail.
    LibraryHandle library = loadLibrary(wide(LIBC_SO));
    ASSERT_NE(library, nullptr);
    EXPECT_NE(findSymbol(library, "malloc"), nullptr);
    EXPECT_EQ(findSymbol(library, "noSuchSymbolAnywhere"), nullptr);
    // The dynamic loader puts the library's path in front of this reason. The exact comparison
    // fails if any of that prefix is left.
    EXPECT_EQ(systemMessage(lastError()), "undefined symbol: noSuchSymbolAnywhere");
    EXPECT_TRUE(freeLibrary(library));
}

// The file of a library this test has loaded.
fs::path fileOfLoaded(const char* name) {
    // RTLD_NOLOAD gives a handle only when the library is already in the process. It still counts
    // as a reference, which the dlclose below gives back.
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    struct link_map* map = nullptr;
    if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return {};
    // The name belongs to the loader's own record, so it is copied into a path before the handle
    // is closed.
    const fs::path file = map->l_name;
    ::dlclose(handle);
    return file;
}

// Only the copy is shortened; the original is the C library in use. Overwriting lets one loop
// reuse the same name, so the second cut starts again from a whole file and not from the first
// cut.
fs::path cutCopy(const fs::path& original, const fs::path& copy, std::uintmax_t size) {
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
    fs::resize_file(copy, size);
    return copy;
}

// A library cut short would end the process with SIGBUS inside the loader.
TEST(Libraries, AFileCutShortIsRefusedBeforeTheLoaderMapsIt) {
    const fs::path libc = fileOfLoaded(LIBC_SO);
    ASSERT_FALSE(libc.empty());
    ScratchDirectory scratch;
    const std::uintmax_t size = fs::file_size(libc);
    // Half the file, and the header without its table of segments.
    for (const std::uintmax_t cut : {size / 2, std::uintmax_t{200}}) {
        const fs::path copy = cutCopy(libc, scratch.path() / "libcut.so", cut);
        // The check is asked directly first, then through loadLibrary. The message compared below
        // shows that the refusal came from this check and not from the loader.
        EXPECT_EQ(checkLibraryImage(copy.c_str()), LibraryImage::cutShort) << cut;
        EXPECT_EQ(loadLibrary(wide(copy.string())), nullptr) << cut;
        EXPECT_EQ(systemMessage(lastError()), kCutShortReason) << cut;
    }
    // The uncut library must pass; otherwise a check that called everything cut short would
    // satisfy the loop above.
    EXPECT_EQ(checkLibraryImage(libc.c_str()), LibraryImage::whole);
}

TEST(LibraryImages, OnlyALibraryOfThisMachineIsJudged) {
    ScratchDirectory scratch;
    const fs::path text = scratch.path() / "text.so";
    std::ofstream(text) << "not a library";
    // Something that is not a library is unknown, not cut short. A file with this same text is
    // expected above to fail with the loader's own reason.
    EXPECT_EQ(checkLibraryImage(text.c_str()), LibraryImage::unknown);
    EXPECT_EQ(checkLibraryImage((scratch.path() / "missing.so").c_str()), LibraryImage::unknown);
    EXPECT_EQ(checkLibraryImage(scratch.path().c_str()), LibraryImage::unknown) << "a directory";
    // No bytes and a size of zero also count as unknown, so an empty file is not reported as a
    // library cut short.
    EXPECT_EQ(judgeLibraryImage({}, 0), LibraryImage::unknown);
}

TEST(Errors, ACodeTheSystemHasNoTextForHasNoMessage) {
    // The C library would answer with a phrase such as "Unknown error 4000". An empty string lets
    // the caller see that there is no real text.
    EXPECT_EQ(systemMessage(4000), "");
    EXPECT_EQ(systemMessage(EACCES), "Permission denied");
}

// --- memory -------------------------------------------------------------------

TEST(Memory, ZeroFillsOnRequestAndReportsAFailure) {
    auto* block = static_cast<unsigned char*>(allocateHeap(64, true));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
    freeHeap(block);

    // Declared only after the first block is freed and before the table is changed, so the failing
    // malloc cannot touch the block above.
    SystemCallsRestorer restore;
    systemCalls().malloc = [](std::size_t) -> void* { return nullptr; };
    EXPECT_EQ(allocateHeap(16), nullptr);
    EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ENOMEM));
}

// --- environment --------------------------------------------------------------

class Environment : public ::testing::Test {
protected:
    // The environment belongs to the whole process. A value left behind would break the test below
    // that first expects the variable not to be set.
    void TearDown() override { ::unsetenv("ZELJIXO_PLATFORM_TEST"); }
};

TEST_F(Environment, WideValuesAreConvertedFromUtf8) {
    ASSERT_TRUE(setEnvironmentWide(u"ZELJIXO_PLATFORM_TEST", u"caf\u00E9"));
    EXPECT_STREQ(std::getenv("ZELJIXO_PLATFORM_TEST"), "caf\xC3\xA9");
    std::array<char16_t, 16> buffer{};
    const WideValue value = getEnvironmentWide(u"ZELJIXO_PLATFORM_TEST", buffer);
    EXPECT_EQ(value.state, ValueState::fits);
    // The length leaves out the terminator: here it is 4, and the zero stands at index 4.
    EXPECT_EQ(std::u16string_view(buffer.data(), value.length), u"caf\u00E9");
    EXPECT_EQ(buffer[value.length], u'\0');
}

TEST_F(Environment, AValueFitsOnlyWithItsTerminator) {
    ::setenv("ZELJIXO_PLATFORM_TEST", "abcd", 1);
    // The value has 4 units and its terminator takes a fifth, so 5 is the smallest buffer that
    // fits and 4 is too short by one.
    std::array<char16_t, 5> exact{};
    EXPECT_EQ(getEnvironmentWide(u"ZELJIXO_PLATFORM_TEST", exact).state, ValueState::fits);

    std::array<char16_t, 4> shortBy1;
    // The mark does not occur in the value, so even a partial copy into the short buffer would
    // show.
    shortBy1.fill(u'#');
    EXPECT_EQ(getEnvironmentWide(u"ZELJIXO_PLATFORM_TEST", shortBy1).state, ValueState::tooLong);
    for (char16_t unit : shortBy1) EXPECT_EQ(unit, u'#') << "a value too long is not written";
}

TEST_F(Environment, AValueThatIsNotUtf8IsReadAsItIs) {
    std::array<char16_t, 8> buffer{};
    EXPECT_EQ(getEnvironmentWide(u"ZELJIXO_PLATFORM_TEST", buffer).state, ValueState::notSet);
    ::setenv("ZELJIXO_PLATFORM_TEST", "/a\xFF", 1);
    const WideValue value = getEnvironmentWide(u"ZELJIXO_PLATFORM_TEST", buffer);
    ASSERT_EQ(value.state, ValueState::fits);
    const std::u16string_view read(buffer.data(), value.length);
    EXPECT_EQ(wideToNative(read), std::string("/a\xFF"));
    // The byte 0xFF is read as the unit 0xDCFF, survives being joined to more text, and is set
    // again as the same single byte. This is how a path variable can be extended without knowing
    // its encoding.
    ASSERT_TRUE(setEnvironmentWide(u"ZELJIXO_PLATFORM_TEST", std::u16string(read) + u"/b"));
    EXPECT_STREQ(std::getenv("ZELJIXO_PLATFORM_TEST"), "/a\xFF/b");
}

TEST_F(Environment, ANullValueRemovesTheVariable) {
    ASSERT_TRUE(setEnvironment("ZELJIXO_PLATFORM_TEST", "x"));
    EXPECT_EQ(getEnvironment("ZELJIXO_PLATFORM_TEST"), "x");
    // Removing is not the same as setting an empty text: afterwards the variable reads as nullopt,
    // not as "".
    ASSERT_TRUE(setEnvironment("ZELJIXO_PLATFORM_TEST", nullptr));
    EXPECT_EQ(getEnvironment("ZELJIXO_PLATFORM_TEST"), std::nullopt);
    // A name with an equals sign cannot be stored, since that sign ends the name in an environment
    // entry. The failure must reach the caller.
    EXPECT_FALSE(setEnvironment("BAD=NAME", "x"));
}

TEST(Program, ItsPathIsThisTestsFile) {
    const auto path = utf16ToUtf8(programPath());
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(*path), fs::canonical("/proc/self/exe"));
}

// A global, because the replacement below is a lambda without captures and can reach nothing local
// to the test.
std::string pretendedPath;

// The path is read into a buffer that grows until the whole path fits with
// room to spare; readlink never says that it cut a path short.
TEST(Program, ItsPathIsWholeWhateverItsLength) {
    SystemCallsRestorer restore;
    // Behaves like the real call: it copies at most size bytes, adds no terminator and returns the
    // number copied. A cut path therefore looks just like one that fills the buffer exactly.
    systemCalls().readlink = [](const char*, char* buffer, std::size_t size) -> ssize_t {
        const std::size_t length = std::min(pretendedPath.size(), size);
        pretendedPath.copy(buffer, length);
        return static_cast<ssize_t>(length);
    };
    // The lengths lie on and beside 256 and 512, where a buffer of such a size would be just
    // filled or just overrun; 3000 needs more room still.
    for (const std::size_t length : {1u, 255u, 256u, 257u, 511u, 512u, 513u, 3000u}) {
        // The slash counts towards the length, so a length of 1 gives "/" alone.
        pretendedPath = "/" + std::string(length - 1, 'p');
        EXPECT_EQ(programPath(), nativeToWide(pretendedPath)) << length;
    }
    pretendedPath = "/opt/\xE9t\xE9/zeljixo";
    EXPECT_EQ(wideToNative(programPath()), pretendedPath) << "not UTF-8, and used as it is";
}

// --- console ------------------------------------------------------------------

struct ConsoleRecord {
    std::vector<std::pair<int, std::string>> writes;
    std::vector<std::string> opened;
    std::vector<int> closed;
};
ConsoleRecord record;

ssize_t recordWrite(int fd, const void* bytes, std::size_t count) {
    // The bytes are copied, because the caller's buffer need not outlive the write.
    record.writes.emplace_back(fd, std::string(static_cast<const char*>(bytes), count));
    return static_cast<ssize_t>(count);
}
int recordOpen(const char* path, int) {
    record.opened.emplace_back(path);
    // The number is never a real descriptor here: write and close are replaced as well, so it only
    // marks what was done to the opened terminal.
    return 42;
}
int recordClose(int fd) {
    record.closed.push_back(fd);
    return 0;
}

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        // The record is shared by the tests of this process and must start empty for each.
        record = {};
        systemCalls().write = recordWrite;
        systemCalls().open = recordOpen;
        systemCalls().close = recordClose;
    }
    // As a member it is built before SetUp changes the table and destroyed after TearDown, so it
    // spans the replacements.
    SystemCallsRestorer restore;
};

TEST_F(Console, UsesTheStandardErrorWhileItIsOpen) {
    {
        // The inner block ends the console's life before the checks, so a close made by its
        // destructor would already be on record.
        const ErrorConsole console = ErrorConsole::open();
        ASSERT_TRUE(console.usable());
        EXPECT_TRUE(console.write(std::span<const char>("hi\n", 3)));
    }
    ASSERT_EQ(record.writes.size(), 1u);
    EXPECT_EQ(record.writes[0], std::make_pair(2, std::string("hi\n")));
    EXPECT_TRUE(record.opened.empty());
    EXPECT_TRUE(record.closed.empty()) << "the standard error stays open";
}

TEST_F(Console, FallsBackToTheTerminalAndClosesIt) {
    // A result of -1 says that the descriptor is closed, which sends open() on to the terminal.
    // That descriptor is the console's own, so the destructor must close it.
    systemCalls().descriptorFlags = [](int) { return -1; };
    {
        const ErrorConsole console = ErrorConsole::open();
        ASSERT_TRUE(console.usable());
        console.write(std::span<const char>("hi\n", 3));
    }
    EXPECT_EQ(record.opened, std::vector<std::string>{"/dev/tty"});
    ASSERT_EQ(record.writes.size(), 1u);
    EXPECT_EQ(record.writes[0].first, 42);
    EXPECT_EQ(record.closed, std::vector<int>{42});
}

TEST_F(Console, WithoutEitherThereIsNoConsole) {
    systemCalls().descriptorFlags = [](int) { return -1; };
    systemCalls().open = [](const char*, int) { return -1; };
    const ErrorConsole console = ErrorConsole::open();
    EXPECT_FALSE(console.usable());
    // A console that is not usable refuses the write itself, without a system call; the empty
    // record below confirms it.
    EXPECT_FALSE(console.write(std::span<const char>("x", 1)));
    EXPECT_TRUE(record.writes.empty());
}

// Standard input open, output and error closed: both lead to /dev/null, and
// the error console still takes the terminal. Exits 0 when so.
[[noreturn]] void fillAndOpenTheErrorConsole() {
    systemCalls().descriptorFlags = [](int fd) { return fd == 0 ? 0 : -1; };
    // Hands out 1, then 2, as the kernel gives the lowest free number. Each opened file thus
    // already sits on the descriptor to be filled.
    systemCalls().open = [](const char* path, int flags) {
        static int next = 1;
        record.opened.push_back(std::string(path) + (flags == O_WRONLY ? " for writing" : ""));
        return next++;
    };
    fillClosedStandardDescriptors();
    // Judged now, because opening the error console below adds a third entry to the list.
    const bool filled =
        record.opened == std::vector<std::string>{"/dev/null for writing", "/dev/null for writing"};
    // From here all descriptors look open, as they would once filled. Only remembering that
    // standard error had been closed can still lead the console to the terminal.
    systemCalls().descriptorFlags = [](int) { return 0; };
    { const ErrorConsole console = ErrorConsole::open(); }
    std::_Exit(filled && record.opened.back() == "/dev/tty" ? 0 : 1);
}

// In a process of its own: the filled descriptors stay filled for the process.
TEST(StandardDescriptors, ClosedOnesLeadToDevNullAndAClosedStandardErrorStaysClosed) {
    EXPECT_EXIT(fillAndOpenTheErrorConsole(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Console, AWriteGoesOnAfterPartialWritesAndInterruptions) {
    static int calls = 0;
    // The static is initialised once per process, so it is set back for a repeated run of the
    // test.
    calls = 0;
    systemCalls().write = [](int fd, const void* bytes, std::size_t) -> ssize_t {
        // Calls 1, 3 and 5 write "a", "b" and "c"; calls 2 and 4 are interrupted. Stopping at
        // either a short count or EINTR would lose the rest.
        if (++calls % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        return recordWrite(fd, bytes, 1);  // one byte at a time
    };
    EXPECT_TRUE(writeStandardOutput(std::span<const char>("abc", 3)));
    std::string all;
    for (const auto& [fd, bytes] : record.writes) {
        EXPECT_EQ(fd, 1);
        all += bytes;
    }
    EXPECT_EQ(all, "abc");
}

TEST(ConsoleWrites, AReaderThatIsGoneFailsTheWriteAndRaisesNoSignal) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    sigset_t before;
    // With a null new set the first argument is ignored and the current mask is only read.
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
    // Without the guard the default SIGPIPE would end this test's process.
    errno = 0;
    // The real table is used, since the handling of the signal belongs to the real write and a
    // replacement would bypass it.
    EXPECT_EQ(realSystemCalls().write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[1]);
    sigset_t pending;
    // A signal that was merely blocked during the write would still be pending here and would
    // strike once unblocked.
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "the raised signal is taken off";
    sigset_t after;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
    EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&before, SIGPIPE)) << "the mask is as it was";
}

TEST(ConsoleEcho, TurnsOnlyTheEchoOffAndOn) {
    static termios settings{};
    // Line input is set next to the echo, so a change that overwrote all the flags instead of one
    // would show.
    settings.c_lflag = ECHO | ICANON;
    SystemCallsRestorer restore;
    systemCalls().tcgetattr = [](int fd, termios* out) {
        EXPECT_EQ(fd, 0);
        *out = settings;
        return 0;
    };
    systemCalls().tcsetattr = [](int, int, const termios* in) {
        settings = *in;
        return 0;
    };
    EXPECT_TRUE(setConsoleEcho(false));
    EXPECT_EQ(settings.c_lflag, static_cast<tcflag_t>(ICANON));
    EXPECT_TRUE(setConsoleEcho(true));
    EXPECT_EQ(settings.c_lflag, static_cast<tcflag_t>(ECHO | ICANON));

    systemCalls().tcgetattr = [](int, termios*) {
        errno = ENOTTY;
        return -1;
    };
    // Input that is not a terminal has no echo to change. The call fails and the system's reason
    // stays readable through lastError.
    EXPECT_FALSE(setConsoleEcho(false));
    EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ENOTTY));
}

// --- event log ----------------------------------------------------------------

struct LogRecord {
    std::string ident;
    std::vector<std::pair<int, std::string>> lines;
    int closes = 0;
};
LogRecord logRecord;

class EventLog : public ::testing::Test {
protected:
    void SetUp() override {
        logRecord = {};
        systemCalls().openlog = [](const char* ident, int, int) { logRecord.ident = ident; };
        systemCalls().syslogLine = [](int priority, const char* line) {
            logRecord.lines.emplace_back(priority, line);
        };
        systemCalls().closelog = [] { ++logRecord.closes; };
    }
    SystemCallsRestorer restore;
};

TEST_F(EventLog, AnEventIsOneSyslogLineWithItsIdAndUser) {
    EventSource source = registerEventSource(nullptr, "Zel");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(logRecord.ident, "Zel");
    const UserIdentity user{"alice"};
    const char* strings[] = {"first", "second"};
    EXPECT_TRUE(reportEvent(source, {kEventError, 0, 0xC0000960, &user}, strings, {}));
    const char16_t* wideStrings[] = {u"caf\u00E9"};
    EXPECT_TRUE(reportEventWide(source, {kEventWarning, 0, 7, nullptr}, wideStrings, {}));
    EXPECT_TRUE(deregisterEventSource(source));
    EXPECT_EQ(logRecord.closes, 1);

    ASSERT_EQ(logRecord.lines.size(), 2u);
    // Errors go out with syslog priority 3 and warnings with 4. The id is padded to eight
    // hexadecimal digits, so 7 reads 0x00000007, and the user part is left out when there is none.
    EXPECT_EQ(logRecord.lines[0], std::make_pair(3, std::string("event 0xC0000960, user alice: first second")));
    EXPECT_EQ(logRecord.lines[1], std::make_pair(4, std::string("event 0x00000007: caf\xC3\xA9")));
}

TEST_F(EventLog, OnlyTheLocalComputerHasALog) {
    EXPECT_EQ(registerEventSource("otherhost", "Zel"), nullptr);
    EXPECT_FALSE(deregisterEventSource(nullptr));
    const char* strings[] = {"x"};
    EXPECT_FALSE(reportEvent(nullptr, {kEventError, 0, 1, nullptr}, strings, {}));
    EXPECT_TRUE(logRecord.lines.empty());
}

TEST(CurrentUser, IsTheNameOfTheEffectiveUser) {
    SystemCallsRestorer restore;
    systemCalls().geteuid = [] { return uid_t(1234); };
    systemCalls().userName = [](uid_t user, char* buffer, std::size_t) {
        // Any other id is refused, so the name is found only if the effective user's id was passed
        // on.
        if (user != 1234) return false;
        std::strcpy(buffer, "bob");
        return true;
    };
    ASSERT_TRUE(currentUser());
    EXPECT_EQ(currentUser()->name, "bob");
    systemCalls().userName = [](uid_t, char*, std::size_t) { return false; };
    // A user without a name gives no identity at all, not one with an empty name.
    EXPECT_FALSE(currentUser());
}

// --- message box --------------------------------------------------------------

TEST(ThreadTimers, EachHasItsOwnIdUntilKilled) {
    const TimerRoutine routine = [](void*, std::uint32_t, std::uintptr_t, std::uint32_t) {};
    const std::uintptr_t first = setThreadTimer(1000, routine);
    const std::uintptr_t second = setThreadTimer(1000, routine);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_TRUE(killThreadTimer(first));
    EXPECT_FALSE(killThreadTimer(first));
    EXPECT_TRUE(killThreadTimer(second));
    // Zero is never a timer's id, so it can report that a timer without a routine was not set.
    EXPECT_EQ(setThreadTimer(1000, nullptr), 0u);
}

TEST(QuitMessages, AQuitMessageWaitsUntilRemoved) {
    // Relies on no earlier test leaving a quit message behind, which is why the message box tests
    // remove theirs on the way out.
    EXPECT_FALSE(removeQuitMessage());
    postQuitMessage(0);
    EXPECT_TRUE(removeQuitMessage());
    EXPECT_FALSE(removeQuitMessage());
}

class MessageBox : public ::testing::Test {
protected:
    void SetUp() override {
        // A socket pair works in both directions like a terminal: the box uses end 0, while the
        // test types and reads at end 1.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, terminal_), 0);
        boxEnd = terminal_[0];
        systemCalls().open = [](const char* path, int) {
            EXPECT_STREQ(path, "/dev/tty");
            // The box gets a duplicate, so closing its terminal leaves the test's own end open for
            // later reads.
            return ::dup(boxEnd);
        };
    }
    void TearDown() override {
        ::close(terminal_[0]);
        ::close(terminal_[1]);
        removeQuitMessage();
    }
    std::string shown() {
        std::string text(256, '\0');
        // Without MSG_DONTWAIT a box that showed nothing would hang the test; now it gives an
        // empty text.
        const ssize_t got = ::recv(terminal_[1], text.data(), text.size(), MSG_DONTWAIT);
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return text;
    }
    static inline int boxEnd = -1;
    int terminal_[2] = {-1, -1};
    SystemCallsRestorer restore;
};

TEST_F(MessageBox, ShowsTheTextAndEndsOnEnter) {
    // The Enter is sent ahead and waits in the socket, so the box finds it as soon as it reads.
    ASSERT_EQ(::write(terminal_[1], "\n", 1), 1);
    EXPECT_EQ(showMessageBox("Failed to load cradle support", "Failed to load cradle support", 0x40, 0x400),
              kMessageBoxOk);
    // A caption equal to the text is shown once; the timer test below, where they differ, expects
    // both lines.
    EXPECT_EQ(shown(), "Failed to load cradle support\n");
}

TEST_F(MessageBox, ATimerFiresFromWithinTheWaitAndItsQuitEndsIt) {
    static int fired = 0;
    fired = 0;
    systemCalls().poll = [](pollfd*, unsigned long, int timeoutMs) {
        // The wait must be no longer than the time left until the timer is due. The lower bound
        // allows up to a second for getting here.
        EXPECT_GT(timeoutMs, 59000);
        EXPECT_LE(timeoutMs, 60000);
        // Zero means that the time ran out, so the timer fires without the test waiting a minute.
        return 0;  // nobody at the terminal until the timer is due
    };
    const std::uintptr_t timer = setThreadTimer(60000, [](void*, std::uint32_t, std::uintptr_t, std::uint32_t) {
        ++fired;
        postQuitMessage(0);
    });
    EXPECT_EQ(showMessageBox("text", "caption", 0x40, 0x400), 0);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(shown(), "caption\ntext\n");
    // The quit message is passed on to the loop around the box.
    EXPECT_TRUE(removeQuitMessage());
    killThreadTimer(timer);
}

TEST_F(MessageBox, AWaitingQuitEndsItAtOnce) {
    postQuitMessage(0);
    systemCalls().poll = [](pollfd*, unsigned long, int) -> int {
        // A quit message already waiting must be seen before the first poll, or the box would
        // block with nobody to end it.
        ADD_FAILURE() << "the box waited";
        return -1;
    };
    EXPECT_EQ(showMessageBox("text", "text", 0x40, 0x400), 0);
    EXPECT_TRUE(removeQuitMessage());
}

TEST(MessageBoxWithoutTerminal, IsNotShown) {
    SystemCallsRestorer restore;
    systemCalls().open = [](const char*, int) {
        // The error that opening /dev/tty gives in a process without a controlling terminal. The
        // box then returns 0, the same result as when a quit message ends it.
        errno = ENXIO;
        return -1;
    };
    EXPECT_EQ(showMessageBox("text", "text", 0x40, 0x400), 0);
}

}  // namespace
}  // namespace zeljixo::platform
