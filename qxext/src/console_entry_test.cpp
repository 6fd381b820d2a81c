// The console entry as main runs it: a start that fails is shown on the
// console and recorded in the event log, and a failure without a text shows
// nowhere. The outputs are caught at the operating-system seam.
#include "qxext/src/console_entry.h"

#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_calls_posix.h"
#include "qxext/src/testing/command_line.h"
#include "tests/support/scratch.h"

namespace zeljixo {
namespace {

namespace fs = std::filesystem;

struct Outputs {
    std::string console;
    std::vector<std::pair<int, std::string>> events;
    int sourcesOpened = 0;
};
Outputs outputs;

class ConsoleEntry : public ::testing::Test {
protected:
    void SetUp() override {
        outputs = {};
        for (const char* name : {"QXMK", "QXPATH", "QXDEBUG", "FAKE_KERNEL_REFUSAL"}) {
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
            ::unsetenv(name);
        }
        // No option file of the test's directory may take part.
        previous_ = fs::current_path();
        fs::current_path(scratch_.path());
        platform::SystemCalls& calls = platform::systemCalls();
        calls.write = [](int fd, const void* bytes, std::size_t count) -> ssize_t {
            if (fd == STDERR_FILENO) outputs.console.append(static_cast<const char*>(bytes), count);
            return static_cast<ssize_t>(count);
        };
        calls.openlog = [](const char*, int, int) { ++outputs.sourcesOpened; };
        calls.syslogLine = [](int priority, const char* line) { outputs.events.emplace_back(priority, line); };
        calls.closelog = [] {};
    }
    void TearDown() override {
        fs::current_path(previous_);
        ::unsetenv("FAKE_KERNEL_REFUSAL");
        ::unsetenv("QXPATH");
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

    int run(const std::string& commandLine) {
        line_.emplace(commandLine);
        return runConsoleEntry(line_->argc(), line_->argv());
    }

private:
    platform::SystemCallsRestorer restore_;
    testsupport::ScratchDirectory scratch_;
    fs::path previous_;
    std::vector<std::pair<std::string, std::string>> saved_;
    std::optional<testing::CommandLine> line_;  // the vector may point into it for good
};

// The program (this test) has no kernel beside it.
TEST_F(ConsoleEntry, AFailedStartIsShownOnTheConsoleAndRecordedInTheEventLog) {
    EXPECT_EQ(run("zeljixo -help"), 1);
    const std::string tried = (fs::canonical("/proc/self/exe").parent_path() / "core/zelext/qxmk.so").string();
    const std::string text = "No such file or directory:  " + tried;
    EXPECT_EQ(outputs.console, text + "\n");
    const auto user = platform::currentUser();
    ASSERT_TRUE(user);
    ASSERT_EQ(outputs.events.size(), 1u);
    EXPECT_EQ(outputs.events[0].first, LOG_ERR);
    EXPECT_EQ(outputs.events[0].second, "event 0xC0000960, user " + user->name + ": " + text);
}

TEST_F(ConsoleEntry, AFailedStartWithoutATextShowsNowhere) {
    ::setenv("FAKE_KERNEL_REFUSAL", "", 1);
    EXPECT_EQ(run("zeljixo -setqxpath " + std::string(REFUSING_KERNEL_DIR) + " -help"), 1);
    EXPECT_EQ(outputs.console, "");
    EXPECT_TRUE(outputs.events.empty());
    EXPECT_EQ(outputs.sourcesOpened, 0);

    ::setenv("FAKE_KERNEL_REFUSAL", "refused", 1);
    EXPECT_EQ(run("zeljixo -setqxpath " + std::string(REFUSING_KERNEL_DIR) + " -help"), 1);
    EXPECT_EQ(outputs.console, "refused\n");
    EXPECT_EQ(outputs.events.size(), 1u);
}

}  // namespace
}  // namespace zeljixo
