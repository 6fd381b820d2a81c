// The built qxioe.so as the grid job service gets it: loaded by name through
// a booted kernel from the runnable tree, its failures recorded in the
// kernel's task context with the kernel's texts.
#include <stdlib.h>

#include "runtime/fileio/test_support.h"
#include "runtime/kernel/test_support.h"

namespace {

using qxfiletest::contentOf;
using qxfiletest::wide;
using qxtest::BootedKernel;
using qxtest::ScopedEnv;
namespace fs = std::filesystem;

// Gives each test its own booted kernel, loaded module and temporary directory. The order of the
// members matters: the environment must be set before the kernel member boots.
class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qxioe-kernel-XXXXXX").string();
        // mkdtemp replaces the X characters in place, hence the writable string, which afterwards
        // holds the real directory name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        ASSERT_NE(kernel.get(), nullptr);
        QxModule* loaded = kernel->loadModule(kernel.get(), u"qxioe", 5, kernel->taskContext);
        // Taken before the assertion, so that a failed load prints the kernel's reason rather than
        // just a null pointer.
        const auto reasons = qxrt::takeRecordedStatuses(kernel->taskContext);
        ASSERT_NE(loaded, nullptr) << (reasons.empty() ? "" : qxtest::textOf(reasons.front()));
        // The loader returns only the common base. The size shows that the whole table lies behind
        // it before the pointer is cast to the larger type.
        ASSERT_GE(loaded->structSize, sizeof(QxFileModule));
        module = reinterpret_cast<QxFileModule*>(loaded);
        call.context = kernel->taskContext;
    }
    void TearDown() override {
        // TearDown also runs when an assertion stopped SetUp, and then module may still be null.
        if (module) module->base.release(&module->base);
        std::error_code ignored;
        // The error-code form does not throw, so a failed cleanup cannot hide the test's result.
        fs::remove_all(root, ignored);
    }

    // Writes the records into a new file through the module.
    void writeRecords(const fs::path& path, std::initializer_list<std::u16string_view> records) {
        QxFileOpenAttributes attributes{};
        attributes.recordLength = 2048;
        attributes.context = kernel->taskContext;
        const std::u16string name = wide(path);
        StatusCode status = 1;
        QxFileHandle* handle = module->openFile(module, name.data(), static_cast<std::int64_t>(name.size()),
                                                &attributes, 0, 0, "stage file list file", &status, &call);
        ASSERT_NE(handle, nullptr);
        for (const std::u16string_view record : records) {
            // The length is in bytes, two for each UTF-16 unit.
            EXPECT_EQ(handle->write(handle, record.data(), static_cast<std::int64_t>(record.size() * 2), 0, 0,
                                    &call),
                      0u);
        }
        EXPECT_EQ(handle->close(handle, &call), 0u);
    }

    // Set before the kernel below is constructed, so that the kernel finds the module's directory
    // when it loads by name.
    ScopedEnv path{"QXPATH", ZELJIXO_EXT_DIR};
    // The session encoding follows the locale the kernel finds.
    ScopedEnv language{"LC_ALL", std::nullopt};
    // Cleared along with LC_ALL, as each of the three could otherwise bring the developer's locale
    // into the tests.
    ScopedEnv ctype{"LC_CTYPE", std::nullopt};
    ScopedEnv lang{"LANG", std::nullopt};
    BootedKernel kernel;
    fs::path root;
    QxFileModule* module = nullptr;
    QxFileCallContext call{};
};

// The parent directory "no" does not exist, so the creation must fail, with exactly one status
// recorded and the path filled into its text.
TEST_F(LoadedModule, FailuresAreRecordedWithTheKernelsText) {
    const fs::path missing = root / "no" / "ZELJIXO-1";
    const std::u16string name = wide(missing);
    EXPECT_EQ(module->createDirectory(module, name.data(), static_cast<std::int64_t>(name.size()), &call),
              qx::kFileNotFound);
    const auto recorded = qxrt::takeRecordedStatuses(kernel->taskContext);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].status, qxtest::widened(qx::kFileNotFound));
    EXPECT_EQ(qxtest::textOf(recorded[0]), "The file or directory " + missing.string() + " does not exist.");
}

// The destination lies below the source, where a copy would keep finding its own output. The text
// must name both paths, source first.
TEST_F(LoadedModule, CopyIntoItselfIsToldWithBothPaths) {
    fs::create_directories(root / "job");
    const std::u16string from = wide(root / "job");
    const std::u16string to = wide(root / "job" / "copy");
    EXPECT_EQ(module->copyPath(module, from.data(), static_cast<std::int64_t>(from.size()), to.data(),
                               static_cast<std::int64_t>(to.size()), &call),
              qx::kFileCopyIntoItself);
    const auto recorded = qxrt::takeRecordedStatuses(kernel->taskContext);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(qxtest::textOf(recorded[0]), (root / "job").string() + " cannot be copied to " +
                                               (root / "job" / "copy").string() + ", a place inside itself.");
}

TEST_F(LoadedModule, RecordsAreUtf8LinesInAUtf8Session) {
    // The first name mixes two Korean syllables with ASCII; each syllable becomes three bytes in
    // UTF-8.
    writeRecords(root / "zeljixo.stagein.files", {u"\uc0c1\ud0dc.sh", u"input.dat"});
    EXPECT_EQ(contentOf(root / "zeljixo.stagein.files"), "\xec\x83\x81\xed\x83\x9c.sh\ninput.dat\n");
}

class LoadedModuleInAKoreanSession : public LoadedModule {
protected:
    // The kernel reads the session encoding when asked, so setting it after
    // the boot serves.
    ScopedEnv korean{"LC_ALL", "ko_KR.EUC-KR"};
};

// The same name as in the UTF-8 test now takes two bytes for each syllable. Where the kernel falls
// back to UTF-8 there is nothing to compare, and the test is skipped.
TEST_F(LoadedModuleInAKoreanSession, RecordsFollowTheSessionEncoding) {
    std::int32_t encoding = 0;
    ASSERT_EQ(kernel->localeService->getSessionEncoding(kernel->localeService, &encoding), 0u);
    if (encoding == kEncodingUtf8) GTEST_SKIP() << "the kernel does not know EUC-KR here";
    writeRecords(root / "list", {u"\uc0c1\ud0dc.sh"});
    EXPECT_EQ(contentOf(root / "list"), "\xbb\xf3\xc5\xc2.sh\n");
}

}  // namespace
