// Each result of startCradle, with the fake kernel and the fake cradle: what
// it leaves for the caller and what it asked of the kernel, in order.
#include "boot/cradle_start.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "boot/boot_test_support.h"
#include "kernelapi/kernel_pointer.h"

namespace zeljixo {
namespace {

using namespace zeljixo::testing;

// testAppMain gets no pointer to the fixture, so it notes what it saw in a global of this type.
struct AppMainCall {
    int calls = 0;
    bool sawItsKernel = false;
    bool hadArguments = false;
};
AppMainCall appMainCall;

int testAppMain(QxApplication* application, QxArgvSet* arguments) {
    ++appMainCall.calls;
    // The kernel pointer has to be compared during the run, because shutdownKernel has cleared it
    // by the time startCradle returns.
    appMainCall.sawItsKernel = application && application->kernel && application->kernel == globalKernel();
    appMainCall.hadArguments = arguments != nullptr;
    return 0;
}

class CradleStart : public ::testing::Test {
protected:
    void SetUp() override {
        // No such directory exists, so the search in the program's own directory fails and a
        // kernel is found only where a test names one.
        pretendProgramIs("/nonexistent-home/zeljixo");
        appMainCall = {};
    }

    // Runs startCradle once with fresh arguments, buffer and length. The '#' fill shows which
    // bytes were written, and the default capacity of 1023 is one less than the array holds.
    int start(std::vector<std::string> words, std::int64_t capacity = 1023) {
        // Kept in the fixture because params holds only a pointer to the words, which must stay
        // valid for the whole call.
        args_.emplace(std::move(words));
        CradleParams params{};
        params.argumentCount = static_cast<std::int32_t>(args_->count());
        params.argumentVector = args_->vector();
        text_.fill('#');
        length_ = capacity;
        return startCradle(&params, testAppMain, text_.data(), &length_, u"zeljixo");
    }
    int startWithFakeKernel(std::int64_t capacity = 1023) {
        return start({"zeljixo", "-setqxpath", kGoodKernelDir.string()}, capacity);
    }
    // Meaningful only after a failure: a successful start leaves length_ at the capacity, and this
    // would return the '#' fill.
    std::string text() const { return std::string(text_.data(), static_cast<std::size_t>(length_)); }
    std::string kernelLog() const { return variable("FAKE_KERNEL_LOG").value_or(""); }

    BootTestScope scope_;
    std::optional<ArgumentWords> args_;
    std::array<char, 1024> text_{};
    std::int64_t length_ = 0;
};

// The name has 15 units, and the closing 8 is the size of a pointer that holdsCradleHandle passes
// in.
const std::string kAsksForTheHandle = "getNamedValue QXCRADLE.HANDLE 15 5 8\n";
const std::string kLoadsTheCradle = "loadModule qxecradl 8 taskContext\n";
// The run logs two lines, the second with the 0 that testAppMain returns.
const std::string kRuns = std::string("runApplication zeljixo notice[") + kOwnerNotice + "]\nappMain 0\n";

TEST_F(CradleStart, ANormalRunIsResult0WithoutAText) {
    ::setenv("FAKE_CRADLE_LIBRARY", kFakeCradle.c_str(), 1);
    // Both statuses must count as success in runResult: plain 0, and the non-zero one that has to
    // equal kCradleRunEnded.
    for (const char* status : {"0x807FC3C0", "0"}) {
        ::setenv("FAKE_KERNEL_LOG", "", 1);
        ::setenv("FAKE_CRADLE_STATUS", status, 1);
        // SetUp runs once for the test and not for each status, so the notes of the first round
        // must be cleared here or the call count would reach 2.
        appMainCall = {};
        EXPECT_EQ(start({"zeljixo", "-setqxpath", kGoodKernelDir.string()}), 0) << status << ": " << text();
        EXPECT_EQ(length_, 1023) << "no text is left";
        // The order is the point: the module is released while the kernel still lives, and
        // terminate comes last.
        EXPECT_EQ(kernelLog(), "qxBoot qxmk\n" + kAsksForTheHandle + kLoadsTheCradle + kRuns + "release\nterminate\n");
        EXPECT_EQ(appMainCall.calls, 1);
        EXPECT_TRUE(appMainCall.sawItsKernel);
        EXPECT_TRUE(appMainCall.hadArguments);
        // Nothing outlives the start: the kernel pointer is cleared and both libraries are
        // unloaded, which lets the next round begin afresh.
        EXPECT_EQ(globalKernel(), nullptr);
        EXPECT_FALSE(isLoaded(kGoodKernelDir / "qxmk.so"));
        EXPECT_FALSE(isLoaded(kFakeCradle));
    }
}

TEST_F(CradleStart, TheNoticeIsOneLineBeginningWithABlank) {
    const std::string notice = kOwnerNotice;
    EXPECT_EQ(notice.front(), ' ');
    EXPECT_EQ(notice.find('\n'), std::string::npos);
}

TEST_F(CradleStart, AKernelThatDoesNotBootIsResult1WithTheSearchText) {
    // Without "-setqxpath" the last place tried is the pretended program's own directory, so its
    // path ends the text.
    EXPECT_EQ(start({"zeljixo"}), 1);
    EXPECT_EQ(text(), "No such file or directory:  /nonexistent-home/core/zelext/qxmk.so");
    // No library was loaded, so no boot entry ran that could have logged a line.
    EXPECT_EQ(kernelLog(), "");

    // Here the library loads but its boot entry returns null; bootKernel then leaves the entry's
    // own text in place.
    EXPECT_EQ(start({"zeljixo", "-setqxpath", kRefusingKernelDir.string()}), 1);
    EXPECT_EQ(text(), "The fake kernel refuses to boot");
}

TEST_F(CradleStart, ACradleAlreadyRegisteredIsResult2) {
    ::setenv("FAKE_KERNEL_HOLDS_CRADLE", "1", 1);
    ::setenv("FAKE_CRADLE_LIBRARY", kFakeCradle.c_str(), 1);
    // The cradle library could be loaded here, so the missing loadModule line in the log shows
    // that the handle check stopped the start.
    EXPECT_EQ(startWithFakeKernel(), 2);
    EXPECT_EQ(text(), "Cradle support was already started");
    EXPECT_EQ(length_, 34);
    EXPECT_EQ(kernelLog(), "qxBoot qxmk\n" + kAsksForTheHandle + "terminate\n");
    EXPECT_EQ(appMainCall.calls, 0);
    EXPECT_EQ(globalKernel(), nullptr);
}

TEST_F(CradleStart, TheTextFollowsTheCopyRule) {
    ::setenv("FAKE_KERNEL_HOLDS_CRADLE", "1", 1);
    // 35 is the exact fit: 34 bytes of text and the terminator.
    EXPECT_EQ(startWithFakeKernel(35), 2);
    EXPECT_EQ(length_, 34);
    EXPECT_EQ(std::string(text_.data(), 35), std::string("Cradle support was already started") + '\0');

    // Capacity 10 copies min(10, 35) = 10 bytes, "Cradle sup", without a terminator, and reports
    // 9. The eleventh byte still holds '#'.
    EXPECT_EQ(startWithFakeKernel(10), 2);
    EXPECT_EQ(length_, 9);
    EXPECT_EQ(std::string(text_.data(), 11), "Cradle sup#");
}

TEST_F(CradleStart, ACradleThatDoesNotLoadIsResult3) {
    // FAKE_CRADLE_LIBRARY is not set in this test, so loading yields null. The log then has no
    // release line, as startCradle skips the release of a null module.
    EXPECT_EQ(startWithFakeKernel(), 3);
    EXPECT_EQ(text(), "Failed to load cradle support");
    EXPECT_EQ(kernelLog(), "qxBoot qxmk\n" + kAsksForTheHandle + kLoadsTheCradle + "terminate\n");
    EXPECT_EQ(globalKernel(), nullptr);
    EXPECT_FALSE(isLoaded(kGoodKernelDir / "qxmk.so"));
}

TEST_F(CradleStart, ARunThatFailsIsResult4) {
    ::setenv("FAKE_CRADLE_LIBRARY", kFakeCradle.c_str(), 1);
    // None of these equals a status that runResult singles out. The second differs from the
    // successful 0x807FC3C0 only in its last digit, so the comparison has to be exact.
    for (const char* status : {"1", "0x807FC3C1", "0xBAD0C0DE"}) {
        ::setenv("FAKE_KERNEL_LOG", "", 1);
        ::setenv("FAKE_CRADLE_STATUS", status, 1);
        EXPECT_EQ(startWithFakeKernel(), 4) << status;
        EXPECT_EQ(text(), "Failed to initialize cradle support") << status;
        // A failed run takes the same way out as a good one, release before terminate.
        EXPECT_EQ(kernelLog(), "qxBoot qxmk\n" + kAsksForTheHandle + kLoadsTheCradle + kRuns + "release\nterminate\n");
    }
}

TEST_F(CradleStart, AProgramThatRanAndFailedIsResult4WithoutAnyText) {
    ::setenv("FAKE_CRADLE_LIBRARY", kFakeCradle.c_str(), 1);
    ::setenv("FAKE_CRADLE_STATUS", "0x807FC3C4", 1);
    // The status must equal kCradleAppFailed to take the branch without a text. testAppMain itself
    // returns 0; the failure comes only from the status set above.
    EXPECT_EQ(startWithFakeKernel(), 4);
    EXPECT_EQ(length_, 0);
    EXPECT_EQ(text_[0], '#') << "nothing is written";
    EXPECT_EQ(appMainCall.calls, 1);
    EXPECT_EQ(kernelLog(), "qxBoot qxmk\n" + kAsksForTheHandle + kLoadsTheCradle + kRuns + "release\nterminate\n");
}

}  // namespace
}  // namespace zeljixo
