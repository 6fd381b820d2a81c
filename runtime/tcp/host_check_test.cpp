/*
 * Checks the host rules at two levels: isHostNameSyntax on plain texts, then checkHost with its
 * status and reason. Both run from tables of cases, with PrintTo giving readable values in failure
 * messages. A last test holds the .invalid shortcut to a time limit.
 */
#include "runtime/tcp/host_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "runtime/tcp/host_name.h"

namespace qxtcp {
namespace {

struct SyntaxCase {
    const char* name;
    bool valid;
};

void PrintTo(const SyntaxCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class HostNameSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(HostNameSyntax, FollowsRfc1123) {
    EXPECT_EQ(isHostNameSyntax(GetParam().name), GetParam().valid) << GetParam().name;
}

// SyntaxCase keeps only a pointer, so these texts live at namespace scope and outlast the cases
// that use their c_str().
const std::string kLabel63(63, 'a');
const std::string kLabel64(64, 'a');
// 4 labels of 63 and 3 dots: 255 characters, over the 253 limit.
const std::string kTooLong = kLabel63 + "." + kLabel63 + "." + kLabel63 + "." + kLabel63;
// 3 labels of 63, one of 61: 253 characters.
const std::string kLongest = kLabel63 + "." + kLabel63 + "." + kLabel63 + "." + std::string(61, 'b');

INSTANTIATE_TEST_SUITE_P(
    Cases, HostNameSyntax,
    ::testing::Values(SyntaxCase{"localhost", true}, SyntaxCase{"LocalHost", true},
                      SyntaxCase{"node-01.grid.example.com", true},
                      SyntaxCase{"3com.example", true},  // RFC 1123 allows a leading digit
                      SyntaxCase{"localhost.", true},    // one final dot: a rooted name
                      SyntaxCase{kLabel63.c_str(), true}, SyntaxCase{kLongest.c_str(), true},
                      SyntaxCase{"", false}, SyntaxCase{".", false}, SyntaxCase{"a..b", false},
                      SyntaxCase{".a", false}, SyntaxCase{"a.b..", false},
                      SyntaxCase{"-node", false}, SyntaxCase{"node-", false},
                      SyntaxCase{"node.-x", false}, SyntaxCase{"no_de", false},
                      SyntaxCase{"no de", false}, SyntaxCase{kLabel64.c_str(), false},
                      SyntaxCase{kTooLong.c_str(), false},
                      SyntaxCase{"1.2.3", false},  // all-digit last label: an address, not a name
                      SyntaxCase{"example.123", false}));

struct HostCase {
    // An owning string with its own length, so that a case can carry an embedded NUL.
    std::u16string host;
    StatusCode status;
};

void PrintTo(const HostCase& c, std::ostream* out) {
    *out << '"';
    for (const char16_t unit : c.host) {
        if (unit >= 0x20 && unit < 0x7F) *out << static_cast<char>(unit);
        else *out << "\\u" << std::hex << static_cast<unsigned>(unit) << std::dec;
    }
    *out << '"';
}

class HostCheck : public ::testing::TestWithParam<HostCase> {};

// Only names in /etc/hosts and literal addresses: no network needed.
TEST_P(HostCheck, AcceptsOnlyUsableHosts) {
    const HostVerdict verdict = checkHost(GetParam().host);
    EXPECT_EQ(verdict.status, GetParam().status);
    // A reason must be there exactly when the host is refused: an accepted host with a reason
    // fails too.
    EXPECT_EQ(verdict.why.empty(), GetParam().status == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostCheck,
    ::testing::Values(HostCase{u"localhost", 0}, HostCase{u"LOCALHOST", 0},
                      HostCase{u"127.0.0.1", 0},
                      HostCase{u"10.1.2.3", 0},  // a literal address needs no lookup
                      HostCase{u"::1", 0}, HostCase{u"fe80::1:2", 0},
                      HostCase{u"", kHostNotUsable}, HostCase{u"no-such-host.invalid", kHostNotUsable},
                      HostCase{u"NO-SUCH-HOST.INVALID.", kHostNotUsable},
                      HostCase{u"256.1.1.1", kHostNotUsable}, HostCase{u"1.2.3", kHostNotUsable},
                      HostCase{u"[::1]", kHostNotUsable}, HostCase{u"local host", kHostNotUsable},
                      HostCase{u"h\u00f4te", kHostNotUsable},
                      HostCase{std::u16string(u"local\0host", 10), kHostNotUsable},
                      HostCase{u"bad_name", kHostNotUsable}));

TEST(HostCheck, ReservedInvalidDomainFailsWithoutWaitingForTheResolver) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(checkHost(u"no-such-host.invalid").status, kHostNotUsable);
    // The limit covers the whole call, and the steady clock keeps a change of the system time out
    // of the measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace qxtcp
