// loadModule: found in the QXPATH directories, and each way of not finding a
// module, with the reason left in the context.
#include <filesystem>

#include "platform/library_image.h"
#include "tests/support/library_file.h"
#include "runtime/kernel/kernel_status.h"
#include "runtime/kernel/test_support.h"
#include "runtime/kernel/testdata/test_module.h"
#include "tests/support/scratch.h"

namespace {

using qxtest::BootedKernel;
using qxtest::ScopedEnv;

const std::string kTestLibraries = QXMK_TEST_LIBRARY_DIR;

// Passes the view as pointer and count, which is how the kernel slot takes names; no terminator is
// needed.
QxModule* load(QxKernel* kernel, std::u16string_view name, QxContext* context) {
    return kernel->loadModule(kernel, name.data(), static_cast<std::int64_t>(name.size()), context);
}

std::vector<qxrt::RecordedStatus> recordedIn(QxKernel* kernel) { return qxrt::takeRecordedStatuses(kernel->taskContext); }

// Leading, doubled and trailing separators surround one missing directory, so the module can only
// come from the second entry that is not empty.
TEST(KernelModules, FindsTheModuleInALaterDirectoryOfThePath) {
    // Runs and empty entries are skipped; a directory without the module is passed over.
    ScopedEnv path("QXPATH", ";;/nonexistent/dir;;" + kTestLibraries + ";");
    BootedKernel kernel;
    QxModule* module = load(kernel.get(), u"qxtestgood", kernel->taskContext);
    ASSERT_NE(module, nullptr) << (recordedIn(kernel.get()).empty() ? "" : qxtest::textOf(recordedIn(kernel.get())[0]));
    // The cast reaches the fields that show which kernel and context the entry was given; load
    // must pass both through unchanged.
    auto* test = reinterpret_cast<TestModule*>(module);
    EXPECT_EQ(test->kernel, kernel.get());
    EXPECT_EQ(test->context, kernel->taskContext);
    EXPECT_TRUE(recordedIn(kernel.get()).empty());
    // The release function lives in the loaded library, so it has to be called while the kernel
    // still holds that library open.
    module->release(module);
}

// The array is longer than the name: the count of 10 covers "qxtestgood", and the XYZ behind it
// must play no part in the search.
TEST(KernelModules, CountedNameWithoutSuffix) {
    ScopedEnv path("QXPATH", kTestLibraries);
    BootedKernel kernel;
    const char16_t name[] = u"qxtestgoodXYZ";
    QxModule* module = kernel->loadModule(kernel.get(), name, 10, nullptr);
    ASSERT_NE(module, nullptr);
    module->release(module);
}

// One load that must fail. Every entry of reasonParts has to occur in the recorded text, so a case
// can pin a whole sentence or just the names in it.
struct MissCase {
    const char* label;
    std::u16string_view name;
    StatusCode status;
    std::vector<std::string> reasonParts;
};

// GoogleTest finds this overload by the argument's type and prints the label instead of the raw
// bytes of the struct.
void PrintTo(const MissCase& c, std::ostream* out) { *out << c.label; }

class KernelModuleMiss : public ::testing::TestWithParam<MissCase> {};

TEST_P(KernelModuleMiss, GivesNullAndRecordsWhy) {
    const MissCase& c = GetParam();
    // The missing directory comes first, so the cases about a faulty library also show that the
    // search moves on to the second entry.
    ScopedEnv path("QXPATH", "/nonexistent/a;" + kTestLibraries);
    BootedKernel kernel;
    EXPECT_EQ(load(kernel.get(), c.name, kernel->taskContext), nullptr);
    const auto recorded = recordedIn(kernel.get());
    // Exactly one record: the step that fails returns at once, so no later step may add a second
    // reason.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].status, qxtest::widened(c.status));
    EXPECT_EQ(recorded[0].severity, 4);
    for (const std::string& part : c.reasonParts) {
        EXPECT_NE(qxtest::textOf(recorded[0]).find(part), std::string::npos)
            << "\"" << qxtest::textOf(recorded[0]) << "\" lacks \"" << part << "\"";
    }
}

// NotInPath pins the full sentence including the path as it was set. PathInName expects the status
// for a bad name rather than the one for a missing module, which shows that such a name is refused
// before the search.
INSTANTIATE_TEST_SUITE_P(
    Cases, KernelModuleMiss,
    ::testing::Values(
        MissCase{"NotInPath", u"qxfoo", qxrt::status::kModuleNotFound,
                 {"Module qxfoo was found neither in QXPATH (/nonexistent/a;" + kTestLibraries + ") nor beside the kernel."}},
        MissCase{"NoEntry", u"qxtestnoentry", qxrt::status::kModuleEntryMissing,
                 {"qxtestnoentry", kTestLibraries + "/qxtestnoentry.so", "qxModuleCreate"}},
        MissCase{"EntryGivesNothing", u"qxtestrefuses", qxrt::status::kModuleStartFailed,
                 {"qxtestrefuses", "did not start"}},
        MissCase{"PathInName", u"../testlibs/qxtestgood", qxrt::status::kModuleNameInvalid,
                 {"../testlibs/qxtestgood"}}),
    [](const auto& info) { return std::string(info.param.label); });

// A module cut short would end the process with SIGBUS inside the loader.
TEST(KernelModules, AModuleCutShortIsRefusedBeforeItIsMapped) {
    namespace fs = std::filesystem;
    // Declared before the kernel and so destroyed after it, which keeps the directory in place as
    // long as the kernel lives.
    zeljixo::testsupport::ScratchDirectory scratch;
    const fs::path copy = scratch.path() / "qxtestgood.so";
    fs::copy_file(kTestLibraries + "/qxtestgood.so", copy);
    fs::resize_file(copy, zeljixo::testsupport::loadedBytes(copy) / 2);
    ScopedEnv path("QXPATH", scratch.path().string());
    BootedKernel kernel;
    EXPECT_EQ(load(kernel.get(), u"qxtestgood", kernel->taskContext), nullptr);
    const auto recorded = recordedIn(kernel.get());
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].status, qxtest::widened(qxrt::status::kModuleLoadFailed));
    const std::string text = qxtest::textOf(recorded[0]);
    // The text must carry both the reason given by the layer that opens libraries and the full
    // path of the copy, so a reader can tell which file was refused and why.
    EXPECT_NE(text.find(zeljixo::platform::kCutShortReason), std::string::npos) << text;
    EXPECT_NE(text.find(copy.string()), std::string::npos) << text;
}

// The kernel's own directory (here the test program's) holds no modules.
TEST(KernelModules, WithoutQxpathNothingIsFound) {
    ScopedEnv path("QXPATH", std::nullopt);
    BootedKernel kernel;
    EXPECT_EQ(load(kernel.get(), u"qxtestgood", nullptr), nullptr);
    const auto recorded = recordedIn(kernel.get());
    ASSERT_EQ(recorded.size(), 1u) << "a null context records in the task context";
    // With the variable unset the searched path is empty, hence the bare parentheses in the
    // sentence.
    EXPECT_EQ(qxtest::textOf(recorded[0]), "Module qxtestgood was found neither in QXPATH () nor beside the kernel.");
}

TEST(KernelModules, DebugKernelTracesTheLoad) {
    ScopedEnv path("QXPATH", kTestLibraries);
    ScopedEnv trace("QX_RTRACE_ON", "YES");
    ::testing::internal::CaptureStderr();
    {
        // The inner block ends the kernel before the captured text is read, so output from its
        // shutdown is caught as well.
        BootedKernel kernel;
        QxModule* module = load(kernel.get(), u"qxtestgood", nullptr);
        ASSERT_NE(module, nullptr);
        module->release(module);
    }
    const std::string text = ::testing::internal::GetCapturedStderr();
    // The prefix and the newline are part of the match, so the path must be the last thing on the
    // traced line.
    const std::string line = "qxmkd: loadModule qxtestgood -> " + kTestLibraries + "/qxtestgood.so\n";
    // The variable is set for both builds, so a release kernel has to stay silent about the load
    // even when tracing is asked for.
    if (qxrt::isDebugKernel()) {
        EXPECT_NE(text.find(line), std::string::npos) << text;
    } else {
        EXPECT_EQ(text.find("loadModule"), std::string::npos) << text;
    }
}

}  // namespace
