// What the file module's tests share: a scratch directory, a task context
// that keeps what the module records, the module's table and a way to swap a
// system call for the length of a test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qx/fileio.h"
#include "runtime/fileio/system_calls.h"
#include "runtime/kernel/utf.h"
#include "tests/support/scratch.h"

extern "C" QxModule* qxModuleCreate(QxKernel* kernel, QxContext* context);

namespace qxfiletest {

namespace fs = std::filesystem;

struct Recorded {
    std::int64_t severity;
    std::int64_t status;
    std::u16string firstArgument;  // every status of the module names a path first
};

// A task context that keeps every recorded status with its first argument.
struct RecordingContext {
    QxContext context{sizeof(QxContext), nullptr, &RecordingContext::record};
    std::vector<Recorded> recorded;

    static StatusCode record(QxContext* context, std::int64_t severity, std::int64_t status, va_list args) {
        const auto* first = va_arg(args, const char16_t*);
        reinterpret_cast<RecordingContext*>(context)->recorded.push_back({severity, status, first ? first : u""});
        return 0;
    }
};

// Codes cross the interface widened with their sign.
constexpr std::int64_t widened(StatusCode code) { return static_cast<std::int32_t>(code); }

inline std::u16string wide(const fs::path& path) { return qxrt::utf8ToUtf16(path.string()); }

using zeljixo::testsupport::contentOf;
using zeljixo::testsupport::writeFile;

// Puts the system-call table back as it was when the test began.
class SystemCallsRestorer {
public:
    SystemCallsRestorer() : saved_(qxfile::systemCalls()) {}
    ~SystemCallsRestorer() { qxfile::systemCalls() = saved_; }
    SystemCallsRestorer(const SystemCallsRestorer&) = delete;
    SystemCallsRestorer& operator=(const SystemCallsRestorer&) = delete;

private:
    qxfile::SystemCalls saved_;
};

// A fresh scratch directory, a module without a kernel (UTF-8 records) and a
// call context that records into `context`.
class FileModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qxioe-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        module = reinterpret_cast<QxFileModule*>(qxModuleCreate(nullptr, nullptr));
        ASSERT_NE(module, nullptr);
        ASSERT_GE(module->base.structSize, sizeof(QxFileModule));
        call.context = &context.context;
    }
    void TearDown() override {
        if (module) module->base.release(&module->base);
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }

    // The table's operations with std::u16string paths.
    StatusCode checkExists(const std::u16string& path) {
        return module->checkExists(module, path.data(), static_cast<std::int64_t>(path.size()), &call);
    }
    StatusCode createDirectory(const std::u16string& path) {
        return module->createDirectory(module, path.data(), static_cast<std::int64_t>(path.size()), &call);
    }
    StatusCode deletePath(const std::u16string& path, std::int32_t flags) {
        return module->deletePath(module, path.data(), static_cast<std::int64_t>(path.size()), flags, &call);
    }
    StatusCode copyPath(const std::u16string& from, const std::u16string& to) {
        return module->copyPath(module, from.data(), static_cast<std::int64_t>(from.size()), to.data(),
                                static_cast<std::int64_t>(to.size()), &call);
    }
    QxDirListing* openDirectory(const std::u16string& path, StatusCode& status, std::int64_t* count = nullptr) {
        std::int64_t unused = -1;
        return module->openDirectory(module, path.data(), static_cast<std::int64_t>(path.size()), 0, 10,
                                     count ? count : &unused, &status, &call);
    }
    // Attributes as the program fills them for a marker file.
    QxFileOpenAttributes markerAttributes() {
        QxFileOpenAttributes attributes{};
        std::u16string_view(u"DISK    ").copy(attributes.device, 8);
        attributes.recordLength = 512;
        attributes.context = &context.context;
        return attributes;
    }
    QxFileHandle* openFile(const std::u16string& path, StatusCode& status) {
        const QxFileOpenAttributes attributes = markerAttributes();
        return module->openFile(module, path.data(), static_cast<std::int64_t>(path.size()), &attributes, 0, 0,
                                "job info file", &status, &call);
    }
    StatusCode writeRecord(QxFileHandle* handle, std::u16string_view record) {
        return handle->write(handle, record.data(), static_cast<std::int64_t>(record.size() * 2), 0, 0, &call);
    }

    // The one status recorded since the last call, checked for its path.
    void expectRecorded(StatusCode status, const fs::path& path) {
        ASSERT_EQ(context.recorded.size(), 1u);
        EXPECT_EQ(context.recorded[0].severity, 4);
        EXPECT_EQ(context.recorded[0].status, widened(status));
        EXPECT_EQ(context.recorded[0].firstArgument, wide(path));
        context.recorded.clear();
    }

    fs::path root;
    QxFileModule* module = nullptr;
    RecordingContext context;
    QxFileCallContext call{};
};

}  // namespace qxfiletest
