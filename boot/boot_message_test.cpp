// reportBootMessage: its three outputs, their order, and what each does when
// the system refuses it (a closed standard error, no terminal, no heap).
#include "boot/boot_message.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system_calls_posix.h"

namespace zeljixo {
namespace {

using platform::systemCalls;

// Everything the outputs did, in order, one line per call.
std::vector<std::string> calls;
// The descriptor the replaced open hands out. It differs from 2, so the record tells terminal
// writes from standard error writes.
constexpr int kTerminal = 77;

void recordCall(std::string line) { calls.push_back(std::move(line)); }

// Runs reportBootMessage against a system-call table whose output calls only write to the record.
// Entries that SetUp leaves alone, such as malloc, poll and descriptorFlags, are replaced by the
// tests that need them to fail or to answer at once.
class BootMessage : public ::testing::Test {
protected:
    void SetUp() override {
        // The record is shared by all tests of the process, because the lambdas capture nothing
        // and must reach it at namespace scope.
        calls.clear();
        platform::SystemCalls& table = systemCalls();
        table.write = [](int fd, const void* bytes, std::size_t count) -> ssize_t {
            recordCall("write " + std::to_string(fd) + " [" +
                       std::string(static_cast<const char*>(bytes), count) + "]");
            // Reports the full count, so the caller sees the write as complete and has no rest to
            // send.
            return static_cast<ssize_t>(count);
        };
        table.open = [](const char* path, int) {
            recordCall(std::string("open ") + path);
            return kTerminal;
        };
        table.close = [](int fd) {
            recordCall("close " + std::to_string(fd));
            return 0;
        };
        table.openlog = [](const char* ident, int, int) { recordCall(std::string("openlog ") + ident); };
        table.syslogLine = [](int priority, const char* line) {
            recordCall("syslog " + std::to_string(priority) + " [" + line + "]");
        };
        table.closelog = [] { recordCall("closelog"); };
        // reportEventAsUser looks up the current user when it is given none, so such events carry
        // the name alice.
        table.userName = [](uid_t, char* buffer, std::size_t) {
            std::strcpy(buffer, "alice");
            return true;
        };
    }
    // A quit message that a test left pending would otherwise be found by the next test.
    void TearDown() override { platform::removeQuitMessage(); }

    static void closeStandardError() {
        // A result of -1 is what the system gives for the flags of a closed descriptor; only
        // descriptor 2 looks closed.
        systemCalls().descriptorFlags = [](int fd) { return fd == 2 ? -1 : 0; };
    }
    static void failTheHeap() {
        // Fails just the allocations made through the table. A std::string gets its memory from
        // operator new, so the escaped text still exists while TextCopy is empty.
        systemCalls().malloc = [](std::size_t) -> void* { return nullptr; };
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so its lifetime
    // covers every change a test makes to the table.
    platform::SystemCallsRestorer restore_;
};

const std::string kEvent = "syslog " + std::to_string(LOG_ERR) + " [event 0xC0000960, user alice: Failed to load cradle support]";
constexpr char kText[] = "Failed to load cradle support";
// Leaves out the literal's terminator: 30 bytes less 1 gives 29.
constexpr std::int64_t kLength = sizeof(kText) - 1;

TEST_F(BootMessage, ConsoleThenEventLogInOneWriteEach) {
    EXPECT_EQ(reportBootMessage(kText, kLength, kToConsole | kToEventLog), 0u);
    // The line feed is in the same write because TextCopy reserves one byte for it. That byte then
    // becomes the terminator, so the event text ends without a line feed.
    EXPECT_EQ(calls, (std::vector<std::string>{"write 2 [Failed to load cradle support\n]", "openlog Zel",
                                               kEvent, "closelog"}));
}

TEST_F(BootMessage, TheTextNeedNotBeTerminated) {
    // X and Y lie past the given length of 3 and would show up in the record if the text were read
    // up to a terminator.
    const char text[] = {'a', 'b', 'c', 'X', 'Y'};
    EXPECT_EQ(reportBootMessage(text, 3, kToConsole | kToEventLog), 0u);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "write 2 [abc\n]");
    EXPECT_EQ(calls[2], "syslog " + std::to_string(LOG_ERR) + " [event 0xC0000960, user alice: abc]");
}

// A path in the text may hold anything: it cannot forge a line of its own or
// drive the terminal.
TEST_F(BootMessage, ControlCharactersAreShownEscapedInEveryOutput) {
    const std::string text = "No such file or directory:  /tmp/x\nforged\x1B[2J/qxmk.so";
    EXPECT_EQ(reportBootMessage(text.data(), static_cast<std::int64_t>(text.size()), kToConsole | kToEventLog), 0u);
    // Each escape is spelled out in visible characters: the line feed becomes a backslash and an
    // n, the byte 0x1B becomes four characters. The real line feed expected below is added after
    // the escaping, so it stays one.
    const std::string shown = "No such file or directory:  /tmp/x\\nforged\\x1B[2J/qxmk.so";
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "write 2 [" + shown + "\n]");
    EXPECT_EQ(calls[2], "syslog " + std::to_string(LOG_ERR) + " [event 0xC0000960, user alice: " + shown + "]");
}

TEST_F(BootMessage, AClosedStandardErrorGoesToTheTerminalWhichIsClosedAfter) {
    closeStandardError();
    EXPECT_EQ(reportBootMessage(kText, kLength, kToConsole | kToEventLog), 0u);
    // The terminal is closed before the event log is opened, since the console object lives only
    // inside writeToConsole.
    EXPECT_EQ(calls, (std::vector<std::string>{"open /dev/tty", "write 77 [Failed to load cradle support\n]",
                                               "close 77", "openlog Zel", kEvent, "closelog"}));
}

TEST_F(BootMessage, WithoutAnyConsoleOnlyTheEventLogHasIt) {
    closeStandardError();
    systemCalls().open = [](const char*, int) {
        // The error that opening /dev/tty gives a process without a controlling terminal. The call
        // still returns 0, because writeToConsole reports nothing back.
        errno = ENXIO;
        return -1;
    };
    EXPECT_EQ(reportBootMessage(kText, kLength, kToConsole | kToEventLog), 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"openlog Zel", kEvent, "closelog"}));
}

TEST_F(BootMessage, AUserTheSystemCannotNameLeavesTheEventWithoutOne) {
    systemCalls().userName = [](uid_t, char*, std::size_t) { return false; };
    EXPECT_EQ(reportBootMessage(kText, kLength, kToEventLog), 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "openlog Zel",
                         "syslog " + std::to_string(LOG_ERR) + " [event 0xC0000960: Failed to load cradle support]",
                         "closelog"}));
}

TEST_F(BootMessage, AStandardErrorWhoseReaderIsGoneIsSkippedAndTheProcessGoesOn) {
    // The real write is needed here: writing to a pipe without a reader raises SIGPIPE, which by
    // default ends the process. Reaching the checks is therefore part of what is tested.
    systemCalls().write = platform::realSystemCalls().write;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    // Keeps the real standard error, which is put back before the checks so that later output does
    // not go to the broken pipe.
    const int standardError = ::dup(2);
    ASSERT_GE(standardError, 0);
    ::dup2(ends[1], 2);
    const StatusCode status = reportBootMessage(kText, kLength, kToConsole | kToEventLog);
    ::dup2(standardError, 2);
    ::close(standardError);
    ::close(ends[1]);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"openlog Zel", kEvent, "closelog"}));
}

TEST_F(BootMessage, WithoutTheHeapCopyTheConsoleStillGetsTheTextAndItsLineFeed) {
    failTheHeap();
    EXPECT_EQ(reportBootMessage(kText, kLength, kToConsole), 0u);
    // Without the copy there is no spare byte for the line feed, so it goes out in a second write.
    EXPECT_EQ(calls, (std::vector<std::string>{"write 2 [Failed to load cradle support]", "write 2 [\n]"}));
}

TEST_F(BootMessage, WithoutTheHeapCopyTheOtherOutputsAreNotMade) {
    failTheHeap();
    // The console alone gave 0 in the same state; asking for any further output turns the missing
    // copy into an error.
    EXPECT_EQ(reportBootMessage(kText, kLength, kToConsole | kToEventLog), qx::kOutOfMemory);
    EXPECT_EQ(calls, (std::vector<std::string>{"write 2 [Failed to load cradle support]", "write 2 [\n]"}));
    calls.clear();
    EXPECT_EQ(reportBootMessage(kText, kLength, kToMessageBox), qx::kOutOfMemory);
    EXPECT_TRUE(calls.empty());
}

TEST_F(BootMessage, ANoOneAtTheScreenBoxEndsAfterAMinuteAndLeavesNoQuitBehind) {
    static int waitedMs = 0;
    // The initializer of a static runs only once, so a repeated run of the test needs this reset.
    waitedMs = 0;
    systemCalls().poll = [](pollfd*, unsigned long, int timeoutMs) {
        waitedMs = timeoutMs;
        return 0;  // the minute passes without a key
    };
    EXPECT_EQ(reportBootMessage(kText, kLength, kToMessageBox), 0u);
    // The range leaves room for the time that passes between setting the 60000 ms timer and
    // waiting on it.
    EXPECT_GT(waitedMs, 59000);
    EXPECT_LE(waitedMs, 60000);
    EXPECT_EQ(calls, (std::vector<std::string>{"open /dev/tty", "write 77 [Failed to load cradle support]",
                                               "write 77 [\n]", "close 77"}));
    // A later message loop of this thread is not ended by the timer's quit.
    EXPECT_FALSE(platform::removeQuitMessage());
}

TEST_F(BootMessage, TheBoxEndsWhenTheUserPressesEnter) {
    int terminal[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, terminal), 0);
    static int boxEnd = -1;
    boxEnd = terminal[0];
    // Replaces the whole table, recording calls included, so it must come before open is set.
    platform::systemCalls() = platform::realSystemCalls();
    // Hands out a duplicate, so that the box can close its terminal while the test keeps its own
    // end.
    systemCalls().open = [](const char*, int) { return ::dup(boxEnd); };
    // The key is queued before the box opens, so the wait finds it at once and the test does not
    // last a minute.
    ASSERT_EQ(::write(terminal[1], "\n", 1), 1);
    EXPECT_EQ(reportBootMessage(kText, kLength, kToMessageBox), 0u);
    std::string shown(128, '\0');
    // MSG_DONTWAIT keeps the test from hanging if nothing was shown; the -1 of that case is
    // clamped to 0 and gives an empty string. A stream socket keeps no write boundaries, so one
    // call can return the text and its line feed together.
    shown.resize(static_cast<std::size_t>(std::max<ssize_t>(::recv(terminal[1], shown.data(), shown.size(), MSG_DONTWAIT), 0)));
    EXPECT_EQ(shown, std::string(kText) + "\n");
    EXPECT_FALSE(platform::removeQuitMessage());
    ::close(terminal[0]);
    ::close(terminal[1]);
}

TEST_F(BootMessage, AllThreeOutputsComeInTheirOrder) {
    systemCalls().poll = [](pollfd*, unsigned long, int) { return 0; };
    EXPECT_EQ(reportBootMessage(kText, kLength, kToConsole | kToEventLog | kToMessageBox), 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"write 2 [Failed to load cradle support\n]", "openlog Zel", kEvent,
                                               "closelog", "open /dev/tty",
                                               "write 77 [Failed to load cradle support]", "write 77 [\n]",
                                               "close 77"}));
}

TEST_F(BootMessage, DismissingTheBoxPostsTheQuitMessage) {
    dismissMessageBox(nullptr, 0, 0, 0);
    // removeQuitMessage returns whether a message was pending and also takes it away.
    EXPECT_TRUE(platform::removeQuitMessage());
}

TEST_F(BootMessage, AnEventCanBeWrittenForAGivenUserInEitherForm) {
    platform::EventSource source = platform::registerEventSource(nullptr, kEventSourceName);
    const platform::UserIdentity bob{"bob"};
    // The last argument 0 selects the UTF-16 form; U+00E9 must arrive in the log as the two UTF-8
    // bytes C3 A9.
    const char16_t* wide[] = {u"caf\u00E9"};
    EXPECT_EQ(reportEventAsUser(source, platform::kEventError, 0, kBootEventId, &bob, 1, 0, wide, nullptr, 0), 1);
    const char* narrow[] = {"one", "two"};
    EXPECT_EQ(reportEventAsUser(source, platform::kEventError, 0, kBootEventId, nullptr, 2, 0, narrow, nullptr, 1), 1);
    platform::deregisterEventSource(source);
    // A null source gives 0 and leaves no trace: the expected record ends with closelog.
    EXPECT_EQ(reportEventAsUser(nullptr, platform::kEventError, 0, kBootEventId, nullptr, 2, 0, narrow, nullptr, 1), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "openlog Zel",
                         "syslog " + std::to_string(LOG_ERR) + " [event 0xC0000960, user bob: caf\xC3\xA9]",
                         "syslog " + std::to_string(LOG_ERR) + " [event 0xC0000960, user alice: one two]",
                         "closelog"}));
}

}  // namespace
}  // namespace zeljixo
