/*
 * Checks the splitter through its public function: a table of labelled texts with the words each
 * must give, and a few unfinished texts that must give an error and no words.
 */
#include "runtime/grid/shell_words.h"

#include <gtest/gtest.h>

namespace qxgrid {
namespace {

struct WordsCase {
    const char* label;
    const char* text;
    std::vector<std::string> words;
};

// Test names and failure lines show the case by its label.
void PrintTo(const WordsCase& testCase, std::ostream* out) { *out << testCase.label; }

class ShellWordsSplit : public testing::TestWithParam<WordsCase> {};

TEST_P(ShellWordsSplit, AsTheShellSplitsThem) {
    const ShellWords split = splitShellWords(GetParam().text);
    // Stops the case here when there are no words, as the next line would read an empty optional.
    ASSERT_TRUE(split.words) << split.error;
    EXPECT_EQ(*split.words, GetParam().words);
}

// Each backslash meant for the splitter is written twice in these literals: "ab\\\ncd" reaches it
// as ab, a backslash, a line end and cd, and gives abcd.
const WordsCase kWords[] = {
    {"Blanks", " -a  b\t c\n", {"-a", "b", "c"}},
    {"Nothing", "   ", {}},
    {"SingleQuotesKeepEverything", "-title 'two words' '$HOME \\ \"x\"'", {"-title", "two words", "$HOME \\ \"x\""}},
    {"DoubleQuotesKeepBlanks", "\"a b\" \"c\\\"d\" \"e\\f\" \"g\\\\h\" \"\\$i\"", {"a b", "c\"d", "e\\f", "g\\h", "$i"}},
    {"BackslashKeepsTheNextCharacter", "a\\ b c\\'d \\\\e", {"a b", "c'd", "\\e"}},
    {"BackslashLineEndJoins", "ab\\\ncd \"ef\\\ngh\"", {"abcd", "efgh"}},
    {"QuotesJoinTheirWord", "pre'mid dle'post\"x y\"", {"premid dlepostx y"}},
    {"EmptyQuotesAreAWord", "'' \"\" a", {"", "", "a"}},
    // Nothing is expanded: no variables, no globs, no commands.
    {"NoExpansion", "$HOME * `id` $(id) ~ a;b|c", {"$HOME", "*", "`id`", "$(id)", "~", "a;b|c"}},
};

// The label becomes part of the test's name, so keep it unique and to letters and digits.
INSTANTIATE_TEST_SUITE_P(ShellWords, ShellWordsSplit, testing::ValuesIn(kWords),
                         [](const auto& info) { return std::string(info.param.label); });

// In the last text the backslash keeps the second quote, so the quoting that the first one opened
// never closes.
TEST(ShellWords, AnUnfinishedTextIsRefused) {
    for (const char* text : {"'open", "\"open", "a\\", "\"a\\\""}) {
        const ShellWords split = splitShellWords(text);
        EXPECT_FALSE(split.words) << text;
        EXPECT_FALSE(split.error.empty()) << text;
    }
}

}  // namespace
}  // namespace qxgrid
