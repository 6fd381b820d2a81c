// The TCP module's resolver on Winsock.
#include <gtest/gtest.h>

#include "runtime/tcp/address_lookup.h"
#include "runtime/tcp/host_check.h"
#include "runtime/tcp/host_name.h"

namespace qxtcp {
namespace {

TEST(WindowsResolver, LiteralAddressesAsWinsockReadsThem) {
    // The scoped form "fe80::1" counts as an address even without an interface suffix.
    for (const char* address : {"127.0.0.1", "::1", "fe80::1"}) EXPECT_TRUE(isLiteralAddress(address)) << address;
    for (const char* text : {"localhost", "1.2.3", "256.1.1.1", ""}) EXPECT_FALSE(isLiteralAddress(text)) << text;
}

TEST(WindowsResolver, LocalhostResolvesAndAnUnknownNameSaysWhy) {
    EXPECT_EQ(lookUpFailure("localhost"), std::nullopt);
    const auto failure = lookUpFailure("no-such-host.zeljixo.invalid");
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
    // The same lookup must also hold through checkHost, which reaches it after the syntax checks.
    EXPECT_EQ(checkHost(u"localhost").status, 0u);
}

}  // namespace
}  // namespace qxtcp
