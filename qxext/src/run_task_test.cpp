// The task routine on the real kernel: the record found by its published
// name, the two passwords and their console prompts, the dispatch. The
// console is a pair of pipes standing in for the standard input and output.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>

#include "kernelapi/kernel_pointer.h"
#include "qx/fileio.h"
#include "qxext/src/hosted_main.h"
#include "qxext/src/qxejixo/testing/service_harness.h"

namespace zeljixo {
namespace {

using testing::ServiceHarness;

// Puts a pipe with the given input on descriptor 0 and another on
// descriptor 1 while it lives; what was written to 1 is kept.
class ConsoleSwap {
public:
    explicit ConsoleSwap(const std::string& input) {
        savedIn_ = ::dup(0);
        savedOut_ = ::dup(1);
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ::close(in[1]);
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::dup2(out[1], 1);
        ::close(out[1]);
        outRead_ = out[0];
    }
    // Puts the descriptors back and returns what the program wrote.
    std::string restore() {
        if (savedOut_ < 0) return written_;
        ::dup2(savedOut_, 1);
        ::dup2(savedIn_, 0);
        ::close(savedOut_);
        ::close(savedIn_);
        savedOut_ = savedIn_ = -1;
        std::array<char, 4096> chunk{};
        for (ssize_t n; (n = ::read(outRead_, chunk.data(), chunk.size())) > 0;)
            written_.append(chunk.data(), static_cast<std::size_t>(n));
        ::close(outRead_);
        return written_;
    }
    ~ConsoleSwap() { restore(); }

private:
    int savedIn_ = -1, savedOut_ = -1, outRead_ = -1;
    std::string written_;
};

class RunTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        record.recordSize = sizeof record;
        record.jobRequest = harness.request();
        QxKernel* kernel = globalKernel();
        ASSERT_EQ(kernel->setNamedValue(kernel, kRequestHandleName, kRequestHandleNameLength, kScopeRequest,
                                        kValuePointer, &record, sizeof(RequestRecord*), 0, 0),
                  0u);
        // Each case starts without a metadata password in the kernel.
        kernel->setNamedValue(kernel, u"META.P_PASS", 11, kScopeProcess, kValueText, nullptr, 0, 0, 0);
    }

    // Runs the task with the console input given; returns what it wrote.
    std::string runWithInput(const std::string& input) {
        ConsoleSwap console(input);
        status = runTask();
        return console.restore();
    }

    std::optional<std::u16string> metadataPassword() {
        QxKernel* kernel = globalKernel();
        std::array<char16_t, 512> value{};
        std::int64_t size = sizeof value;
        if (kernel->getNamedValue(kernel, u"META.P_PASS", 11, kValueText, value.data(), &size) != 0)
            return std::nullopt;
        return std::u16string(value.data());
    }

    std::u16string gridPassword() const {
        const WideText& password = record.jobRequest.gridPassword;
        if (password.text == nullptr) return u"<null>";
        return std::u16string(password.text, static_cast<std::size_t>(password.length));
    }

    ServiceHarness harness;
    RequestRecord record{};
    StatusCode status = 0;
};

constexpr char kMetadataPrompt[] = "Please enter the metadata password:";
constexpr char kGridPrompt[] = "Please enter the password to connect to the grid:";
constexpr StatusCode kNoCommandStatus = 0x82FFE00B;

TEST_F(RunTaskTest, APromptedMetadataPasswordReachesTheKernel) {
    record.metaPassword = harness.text("_prompt_");
    const std::string written = runWithInput("s3cret\nrest of the input\n");
    EXPECT_EQ(written, std::string(kMetadataPrompt) + "\n\r");
    EXPECT_EQ(metadataPassword(), u"s3cret");
    // No action was chosen.
    EXPECT_EQ(status, kNoCommandStatus);
    EXPECT_EQ(harness.logTexts("ERROR").back(),
              "No command (GRIDSUBMITPGM, GRIDKILLJOB, GRIDGETSTATUS, GRIDGETRESULTS, GRIDRUNCMD) was specified.");
}

TEST_F(RunTaskTest, PasswordsThatAreNotTheMarkerAreUsedAsGiven) {
    record.metaPassword = harness.text("_PROMPT");
    record.gridPasswordOption = harness.text("grid-pw");
    EXPECT_EQ(runWithInput(""), "");
    EXPECT_EQ(metadataPassword(), u"_PROMPT");
    EXPECT_EQ(gridPassword(), u"grid-pw");
    EXPECT_EQ(record.jobRequest.gridPassword.text, record.gridPasswordOption.text);
}

TEST_F(RunTaskTest, NoPasswordOptionsSetNothing) {
    EXPECT_EQ(runWithInput(""), "");
    EXPECT_EQ(metadataPassword(), std::nullopt);
    EXPECT_EQ(gridPassword(), u"<null>");
    EXPECT_EQ(record.jobRequest.gridPassword.length, 0);
}

TEST_F(RunTaskTest, BothPromptsComeMetadataFirstAndAnEmptyLineIsAnEmptyPassword) {
    record.metaPassword = harness.text("_PROMPT_");
    record.gridPasswordOption = harness.text("_Prompt_");
    // A pipe gives the first read everything there is: the second prompt reads nothing.
    const std::string written = runWithInput("\n");
    EXPECT_EQ(written, std::string(kMetadataPrompt) + "\n\r" + kGridPrompt + "\n\r");
    EXPECT_EQ(metadataPassword(), u"");
    EXPECT_EQ(gridPassword(), u"");
    EXPECT_NE(record.jobRequest.gridPassword.text, nullptr) << "the pool buffer, with length 0";
}

TEST_F(RunTaskTest, ALongLineIsCutToTheBuffer) {
    record.gridPasswordOption = harness.text("_PROMPT_");
    runWithInput(std::string(300, 'x') + "\n");
    EXPECT_EQ(gridPassword(), std::u16string(255, u'x'));
}

TEST_F(RunTaskTest, ALineIsCutAtItsFirstCarriageReturnOrLineFeed) {
    record.gridPasswordOption = harness.text("_PROMPT_");
    runWithInput("pass\r\nword\n");
    EXPECT_EQ(gridPassword(), u"pass");
}

TEST_F(RunTaskTest, APoolWithoutRoomForTheGridPasswordEndsTheRunBeforeThePrompt) {
    record.gridPasswordOption = harness.text("_PROMPT_");
    harness.failAllocationsAfter(0);
    EXPECT_EQ(runWithInput("pw\n"), "");
    EXPECT_EQ(status, qx::kOutOfMemory);
}

TEST_F(RunTaskTest, TheChosenActionRunsAndItsStatusIsTheTasks) {
    record.action = kShowStatus;
    record.jobRequest.jobSelector = harness.text("ALL");
    runWithInput("");
    // A user who never submitted has no user directory: the scan's answer is the action's.
    EXPECT_EQ(status, qx::kFileNotFound) << harness.logDump();
    EXPECT_EQ(harness.logTexts("INFO").back(),
              "No grid jobs exist in \"" + harness.userDirectory().string() + "/\".");
}

}  // namespace
}  // namespace zeljixo
