/*
 * Checks the escapes of both forms, along with neighbouring texts that must come through
 * unchanged.
 */
#include "kernelapi/shown_text.h"

#include <gtest/gtest.h>

namespace zeljixo {
namespace {

TEST(ShownText, EscapesControlCharactersAndNothingElse) {
    const struct {
        // A std::string, not a pointer, so that the row with a zero byte keeps all 7 bytes.
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain /path with blanks", "plain /path with blanks"},
        {"a\nforged line", "a\\nforged line"},
        {"\r\t", "\\r\\t"},
        {"\x1B[2J", "\\x1B[2J"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x7F", "\\x7F"},
        {"C1 \xC2\x9B" "31m", "C1 \\x9B31m"},
        {"not C1: \xC2\xA0 \xE2\x80\x9C", "not C1: \xC2\xA0 \xE2\x80\x9C"},
        {"a backslash \\n stays", "a backslash \\n stays"},
        {"\xC2", "\xC2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownText(c.text), c.shown) << c.shown;
    }
}

TEST(ShownText, EscapesControlUnitsOfUtf16) {
    // In UTF-16 the C1 character U+009B is a single unit, without the lead byte seen above.
    EXPECT_EQ(shownText(std::u16string_view(u"x\u001B[1m\n\u009B\u00E9\u4E2D")), u"x\\x1B[1m\\n\\x9B\u00E9\u4E2D");
    EXPECT_EQ(shownText(std::u16string_view(u"")), u"");
}

}  // namespace
}  // namespace zeljixo
