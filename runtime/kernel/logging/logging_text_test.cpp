// The conversions the logging system relies on: configuration texts read as
// UTF-8, log lines written as UTF-8.
#include "runtime/kernel/logging/logging_text.h"
#include "runtime/kernel/utf.h"

#include <gtest/gtest.h>

namespace qxrt {
namespace {

TEST(LoggingText, Utf8AndUtf16MeetAtEveryLength) {
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"A", u"A"},
        {"\xC3\xA9", u"\u00E9"},                       // two bytes
        {"\xED\x95\x9C\xEA\xB5\xAD", u"한국"},          // three bytes
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},           // four bytes, a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"a\xC3\xA9\xF0\x9F\x98\x80z", u"a\u00E9\U0001F600z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        std::string out = "kept:";
        appendUtf8(c.utf16, out);
        EXPECT_EQ(out, "kept:" + c.utf8);
    }
}

TEST(LoggingText, MalformedUtf8BecomesReplacementCharacters) {
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"a\x80z", u"a\uFFFDz"},                 // a lone continuation byte
        {"a\xC3z", u"a\uFFFDz"},                 // a sequence that stops early
        {"a\xC0\xAFz", u"a\uFFFD\uFFFDz"},       // overlong
        {"a\xED\xA0\x80z", u"a\uFFFD\uFFFD\uFFFDz"},  // an encoded surrogate
        {"a\xF4\x90\x80\x80z", u"a\uFFFD\uFFFD\uFFFD\uFFFDz"},  // beyond U+10FFFF
        {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},  // cut at the end
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
}

TEST(LoggingText, LoneSurrogatesBecomeReplacementCharacters) {
    std::string out;
    appendUtf8(u"a\xD800z\xDC00\xD83D", out);
    EXPECT_EQ(out, "a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qxrt
