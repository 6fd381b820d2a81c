#include "runtime/grid/session_codeset.h"

#include <gtest/gtest.h>

#include "runtime/kernel/test_support.h"

namespace qxgrid {
namespace {

using qxtest::BootedKernel;
using qxtest::ScopedEnv;

// The file module writes the stage-in list in the kernel's session encoding:
// without a kernel that is UTF-8, with one it is the codeset of the locale.
TEST(SessionCodeset, IsTheKernelsSessionEncoding) {
    EXPECT_EQ(sessionCodesetOf(nullptr), "UTF-8");
    struct Case {
        const char* locale;
        const char* codeset;
    };
    for (const Case& c : {Case{"de_DE.ISO-8859-1", "ISO-8859-1"}, Case{"ja_JP.eucJP", "EUC-JP"}, Case{"C.UTF-8", "UTF-8"}}) {
        const ScopedEnv all("LC_ALL", c.locale);
        BootedKernel kernel;
        ASSERT_NE(kernel.get(), nullptr);
        EXPECT_EQ(sessionCodesetOf(kernel.get()), c.codeset) << c.locale;
    }
}

TEST(SessionCodeset, TextComesBackInUtf8) {
    EXPECT_EQ(toUtf8("caf\xe9.txt", "ISO-8859-1"), "caf\xc3\xa9.txt");
    EXPECT_EQ(toUtf8("\xb0\xa1", "EUC-KR"), "\xea\xb0\x80");
    EXPECT_EQ(toUtf8("caf\xc3\xa9", "UTF-8"), "caf\xc3\xa9");
    EXPECT_FALSE(toUtf8("\x82", "SHIFT_JIS"));  // a lead byte without its trail
    EXPECT_FALSE(toUtf8("x", "NO-SUCH-CODESET"));
}

}  // namespace
}  // namespace qxgrid
