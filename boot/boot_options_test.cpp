// The boot-option scan: "-set NAME VALUE" and "-rtrace" anywhere in the
// vector, matched exactly.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "boot/boot_test_support.h"
#include "boot/kernel_boot.h"

namespace zeljixo {
namespace {

using testing::BootTestScope;
using testing::variable;

// Runs the scan over words and gives what it set among the search variables.
std::map<std::string, std::string> scan(std::vector<std::string> words) {
    // The environment is set from pointers into these words, so the object has to live until the
    // scan is done.
    testing::ArgumentWords args(std::move(words));
    applyBootOptions(args.count(), args.vector(), kBootOptionRows);
    std::map<std::string, std::string> set;
    for (const char* name : testing::kSearchVariables) {
        // An unset variable is left out while one set to an empty text is kept, which lets a case
        // tell the two apart. Variables outside the list go unnoticed.
        if (auto value = variable(name)) set[name] = *value;
    }
    return set;
}

struct ScanCase {
    const char* what;
    std::vector<std::string> words;
    std::map<std::string, std::string> set;
};

// Shown in test listings by what it is about, not as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.what; }

// Each case gets a new fixture object, and the scope in it clears the search variables before and
// after, so no case sees what another one set.
class BootOptionScan : public ::testing::TestWithParam<ScanCase> {
    BootTestScope scope_;
};

TEST_P(BootOptionScan, SetsExactlyWhatTheVectorSays) {
    // The maps must be equal, so a variable set in excess fails a case just as a missing one does.
    EXPECT_EQ(scan(GetParam().words), GetParam().set) << GetParam().what;
}

// The cases follow the steps of the scan. With -set -set QXDEBUG 1, the second -set is taken as an
// unknown name, the scan moves on by two to QXDEBUG, and that word and the 1 are passed over. The
// cases are named by number because test names cannot hold the spaces and commas of the
// descriptions.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootOptionScan,
    ::testing::Values(
        ScanCase{"a known name sets its variable", {"zeljixo", "-set", "QXDEBUG", "1"}, {{"QXDEBUG", "1"}}},
        ScanCase{"qxpath sets CMDLINE_QXPATH, not QXPATH",
                 {"zeljixo", "-set", "qxpath", "/x"}, {{"CMDLINE_QXPATH", "/x"}}},
        ScanCase{"QXPATH sets QXPATH", {"zeljixo", "-set", "QXPATH", "/x"}, {{"QXPATH", "/x"}}},
        ScanCase{"an unknown name sets nothing and the entry after it counts on its own",
                 {"zeljixo", "-set", "NOSUCH", "-rtrace"}, {{"QX_RTRACE_ON", "YES"}}},
        ScanCase{"names match with case", {"zeljixo", "-set", "QxDebug", "1"}, {}},
        ScanCase{"the option words match with case", {"zeljixo", "-SET", "QXDEBUG", "1", "-RTRACE"}, {}},
        ScanCase{"a value is never read as an option", {"zeljixo", "-set", "QXDEBUG", "-rtrace"},
                 {{"QXDEBUG", "-rtrace"}}},
        ScanCase{"an empty value is set", {"zeljixo", "-set", "QXDEBUG", ""}, {{"QXDEBUG", ""}}},
        ScanCase{"-set without a name ends the scan", {"zeljixo", "-rtrace", "-set"}, {{"QX_RTRACE_ON", "YES"}}},
        ScanCase{"a known name without a value ends the scan", {"zeljixo", "-set", "QXDEBUG"}, {}},
        ScanCase{"-set as a name is unknown; its value is then passed over",
                 {"zeljixo", "-set", "-set", "QXDEBUG", "1"}, {}},
        ScanCase{"two names of one variable: the last wins",
                 {"zeljixo", "-set", "qxopt", "a", "-set", "qxphat", "b"}, {{"QX_CMDLINE_OPTIONS", "b"}}},
        ScanCase{"the first entry is examined too", {"-rtrace"}, {{"QX_RTRACE_ON", "YES"}}},
        ScanCase{"other words are passed over", {"zeljixo", "-GRIDWORK", "/w", "-verbose"}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BootOptionRows, EveryRowSetsItsVariable) {
    BootTestScope scope;
    int rows = 0;
    for (const BootOptionRow* row = kBootOptionRows; row->optionName; ++row, ++rows) {
        // Without this, the variable of an earlier row would still be in the result and the
        // comparison would fail.
        testing::clearSearchVariables();
        // The value contains the option name, so rows that share a variable, such as WHICHQX and
        // whichqx, still expect different values.
        const std::string value = std::string("value of ") + row->optionName;
        const auto set = scan({"zeljixo", "-set", row->optionName, value});
        EXPECT_EQ(set, (std::map<std::string, std::string>{{row->variableName, value}})) << row->optionName;
    }
    EXPECT_EQ(rows, 13);
    // The loop stops at the null option name of the fourteenth row; this checks the other half of
    // that end mark.
    EXPECT_EQ(kBootOptionRows[13].variableName, nullptr);
}

}  // namespace
}  // namespace zeljixo
