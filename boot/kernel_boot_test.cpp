// Booting a found kernel and taking it down: the fields written into the
// instance, the kernel pointer, the failure texts for the caller.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "boot/boot_test_support.h"
#include "boot/kernel_boot.h"
#include "boot/testlibs/fake_kernel.h"
#include "kernelapi/kernel_pointer.h"

namespace zeljixo {
namespace {

using namespace zeljixo::testing;

class Boot : public ::testing::Test {
protected:
    // The directory does not exist, so the search's last source fails unless a test names a kernel
    // elsewhere.
    void SetUp() override { pretendProgramIs("/nonexistent-home/zeljixo"); }

    // args_ lives in the fixture because the fake kernel keeps the vector's address, which a test
    // compares after the boot. The '#' fill marks the bytes that were not written.
    QxKernel* boot(std::vector<std::string> words, std::int64_t capacity = 256) {
        args_.emplace(std::move(words));
        text_.fill('#');
        length_ = capacity;
        return bootKernel(args_->count(), args_->vector(), text_.data(), &length_);
    }
    std::string text() const { return std::string(text_.data(), static_cast<std::size_t>(length_)); }

    BootTestScope scope_;
    std::optional<ArgumentWords> args_;
    std::array<char, 512> text_{};
    std::int64_t length_ = 0;
};

TEST_F(Boot, AKernelFoundIsBootedWithTheVectorAndTheProgramsFields) {
    QxKernel* kernel = boot({"zeljixo", "-setqxpath", kGoodKernelDir.string(), "-GRIDWORK", "/w"});
    ASSERT_NE(kernel, nullptr) << text();
    // The cast relies on the fake kernel starting with its QxKernel part. Both pointers may be
    // used only until shutdownKernel, which ends the instance.
    const auto* fake = reinterpret_cast<FakeKernel*>(kernel);
    // The program name and the search option are counted too: the boot entry receives the whole
    // vector, not just what the search left over.
    EXPECT_EQ(fake->argumentCount, 5);
    EXPECT_EQ(fake->argumentVector, args_->vector());
    EXPECT_STREQ(fake->fileName, "qxmk");
    EXPECT_NE(kernel->moduleHandle, nullptr);
    EXPECT_EQ(kernel->bootWord, 0);
    EXPECT_EQ(kernel->bootValue, 0);
    EXPECT_NE(kernel->systemServices->bootOptions, nullptr);
    EXPECT_EQ(globalKernel(), kernel);

    EXPECT_EQ(shutdownKernel(kernel), 0);
    // From here on only global state is read, since the instance is gone and its library unloaded.
    EXPECT_EQ(globalKernel(), nullptr);
    EXPECT_FALSE(isLoaded(kGoodKernelDir / "qxmk.so"));
    EXPECT_EQ(variable("FAKE_KERNEL_LOG"), "qxBoot qxmk\nterminate\n");
}

TEST_F(Boot, SetQxdebugBootsTheDebugKernel) {
    // "-set" is acted on before the file name is chosen, so QXDEBUG already steers the search
    // started by the same command line.
    QxKernel* kernel = boot({"zeljixo", "-set", "QXDEBUG", "1", "-setqxpath", kGoodKernelDir.string()});
    ASSERT_NE(kernel, nullptr) << text();
    EXPECT_STREQ(reinterpret_cast<FakeKernel*>(kernel)->fileName, "qxmkd");
    shutdownKernel(kernel);
}

TEST_F(Boot, WhenTheSearchFailsTheCallerGetsItsLastText) {
    EXPECT_EQ(boot({"zeljixo"}), nullptr);
    EXPECT_EQ(text(), "No such file or directory:  /nonexistent-home/core/zelext/qxmk.so");
    // The capacity of 256 has room for the whole text, so the terminator stands right behind the
    // counted bytes.
    EXPECT_EQ(text_[static_cast<std::size_t>(length_)], '\0');
    EXPECT_EQ(globalKernel(), nullptr);
}

TEST_F(Boot, TheTextIsCutToTheCallersCapacity) {
    // The search still builds its full text in the block; only the copy to the caller is cut, to
    // 10 bytes with a reported length of 9.
    EXPECT_EQ(boot({"zeljixo"}, 10), nullptr);
    EXPECT_EQ(length_, 9);
    EXPECT_EQ(std::string(text_.data(), 10), "No such fi");
    EXPECT_EQ(text_[10], '#');
}

TEST_F(Boot, WithoutALengthNoTextIsBuiltOrCopied) {
    ArgumentWords args({"zeljixo"});
    text_.fill('#');
    // A null length sets the block's text capacity to 0 and makes wantsText false, so the valid
    // buffer alone is not enough to get a text.
    EXPECT_EQ(bootKernel(args.count(), args.vector(), text_.data(), nullptr), nullptr);
    EXPECT_EQ(text_[0], '#');
}

TEST_F(Boot, AKernelThatRefusesToBootIsUnloadedAndItsTextStays) {
    // The null from the boot entry makes bootKernel free the library and return before qxextent,
    // so the kernel pointer is not set.
    EXPECT_EQ(boot({"zeljixo", "-setqxpath", kRefusingKernelDir.string()}), nullptr);
    EXPECT_EQ(text(), "The fake kernel refuses to boot");
    EXPECT_FALSE(isLoaded(kRefusingKernelDir / "qxmk.so"));
    EXPECT_EQ(globalKernel(), nullptr);
}

TEST_F(Boot, WithoutMemoryForTheBootOptionsNothingIsSearched) {
    recordLoads();
    // The failing allocation makes bootKernel return ahead of findKernel. That is why no load is
    // recorded although the option names a good kernel.
    platform::systemCalls().malloc = [](std::size_t) -> void* { return nullptr; };
    EXPECT_EQ(boot({"zeljixo", "-setqxpath", kGoodKernelDir.string()}), nullptr);
    EXPECT_EQ(text(), "Malloc Failure for boot options");
    EXPECT_TRUE(loadsTried().empty());

    EXPECT_EQ(boot({"zeljixo"}, 10), nullptr);
    EXPECT_EQ(length_, 9);
    EXPECT_EQ(std::string(text_.data(), 10), "Malloc Fai");
}

// The null check returns before the handle is read or terminate is called.
TEST(Shutdown, OfNoKernelIsNothing) { EXPECT_EQ(shutdownKernel(nullptr), 0); }

TEST(Qxextent, StoresTheKernelPointer) {
    QxKernel kernel{};
    EXPECT_EQ(qxextent(&kernel), 0);
    EXPECT_EQ(globalKernel(), &kernel);
    // The instance lives on this test's stack, so the global pointer must be cleared before it
    // goes out of scope.
    storeGlobalKernel(nullptr);
}

}  // namespace
}  // namespace zeljixo
