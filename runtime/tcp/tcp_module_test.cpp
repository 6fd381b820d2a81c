// Loads the built qxitcp library by its export, as the kernel does, and checks
// that a refusal is recorded in the context given at creation.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "qx/kernel.h"
#include "qx/tcp.h"
#include "runtime/tcp/host_check.h"

namespace {

// One call of recordStatus. The texts are copied, because the module's pointers refer to strings
// that live only during its call.
struct Recorded {
    std::int64_t severity;
    std::int64_t status;
    std::u16string host;
    std::u16string reason;
};

struct RecordingContext {
    // This member stays first, so that the QxContext pointer handed to the module can be cast back
    // to the whole object in recordStatus.
    QxContext context{};
    std::vector<Recorded> recorded;
};

StatusCode recordStatus(QxContext* context, std::int64_t severity, std::int64_t status,
                        va_list args) {
    // The arguments carry no types or count: they must be read in the order the module passes
    // them, host before reason.
    const auto* host = va_arg(args, const char16_t*);
    const auto* reason = va_arg(args, const char16_t*);
    reinterpret_cast<RecordingContext*>(context)->recorded.push_back(
        {severity, status, host, reason});
    return 0;
}

class TcpModuleTest : public ::testing::Test {
protected:
    // Loads the library, finds its entry and creates the module with the recording context. A
    // failed ASSERT ends the set-up, but TearDown still runs, so the members start as null and are
    // tested there.
    void SetUp() override {
        library_ = dlopen(QXITCP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto entry = reinterpret_cast<QxModuleEntry>(dlsym(library_, kModuleEntryName));
        ASSERT_NE(entry, nullptr) << "qxitcp lacks " << kModuleEntryName;
        context_.context.structSize = sizeof(QxContext);
        context_.context.recordStatus = recordStatus;
        module_ = entry(nullptr, &context_.context);
        ASSERT_NE(module_, nullptr);
        // The size the module reports must cover the whole QxTcpModule before a test casts the
        // base pointer and calls resolveHost.
        ASSERT_GE(module_->structSize, sizeof(QxTcpModule));
    }
    void TearDown() override {
        // Release comes before dlclose because its code lies in the library. The context is a
        // member of the fixture, so it is still alive here.
        if (module_) module_->release(module_);
        if (library_) dlclose(library_);
    }
    StatusCode resolve(std::u16string_view host) {
        auto* tcp = reinterpret_cast<QxTcpModule*>(module_);
        return tcp->resolveHost(tcp, host.data(), static_cast<std::int64_t>(host.size()), nullptr,
                                nullptr, nullptr, 2);
    }

    void* library_ = nullptr;
    QxModule* module_ = nullptr;
    RecordingContext context_;
};

// Covers both ways to be accepted: a name that goes through the resolver and a literal address
// that does not.
TEST_F(TcpModuleTest, UsableHostRecordsNothing) {
    EXPECT_EQ(resolve(u"localhost"), 0u);
    EXPECT_EQ(resolve(u"127.0.0.1"), 0u);
    EXPECT_TRUE(context_.recorded.empty());
}

TEST_F(TcpModuleTest, RefusalRecordsHostAndReason) {
    // The host text is counted, not terminated: only its first 12 units count.
    const std::u16string_view given = u"bad_host.netXYZ";
    auto* tcp = reinterpret_cast<QxTcpModule*>(module_);
    // "bad_host.net" is 12 units long, so "XYZ" must not show in the recorded host. The underscore
    // makes the name malformed, so the refusal needs no lookup.
    EXPECT_EQ(tcp->resolveHost(tcp, given.data(), 12, nullptr, nullptr, nullptr, 2),
              qxtcp::kHostNotUsable);
    ASSERT_EQ(context_.recorded.size(), 1u);
    const Recorded& r = context_.recorded[0];
    EXPECT_EQ(r.severity, 4);
    // Widened with its sign, as every kernel status.
    EXPECT_EQ(r.status, static_cast<std::int32_t>(qxtcp::kHostNotUsable));
    EXPECT_EQ(r.host, u"bad_host.net");
    EXPECT_FALSE(r.reason.empty());
}

TEST_F(TcpModuleTest, NullHostIsRefusedLikeAnEmptyOne) {
    auto* tcp = reinterpret_cast<QxTcpModule*>(module_);
    // The length 5 does not match the null pointer: the module must take the text as empty and not
    // read 5 units. The refusal is still recorded, with an empty host.
    EXPECT_EQ(tcp->resolveHost(tcp, nullptr, 5, nullptr, nullptr, nullptr, 2),
              qxtcp::kHostNotUsable);
    ASSERT_EQ(context_.recorded.size(), 1u);
    EXPECT_EQ(context_.recorded[0].host, u"");
}

}  // namespace
