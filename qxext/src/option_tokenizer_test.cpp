/*
 * Checks the tokeniser mostly through tokenizeOptionText, which feeds a text byte by byte, calls
 * finish() and hands back the verdict with the words found. A table covers accepted texts, giving
 * for each the entries, the QXPATH value and the echo flag expected. The tests after it probe the
 * two limits from both sides: a word of 4095 characters against 4096, and 641 entries against 642.
 * The last test drives an OptionTokenizer directly, to see what take() returns once the file is
 * refused.
 */
#include "qxext/src/option_tokenizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zeljixo {
namespace {

using Words = std::vector<std::string>;

// One accepted text and what it must yield. qxPath keeps two outcomes apart: nullopt when no value
// was set, and an empty string when -QXPATH "" set one. A row that leaves off the last two members
// expects neither a value nor the echo.
struct TokenCase {
    const char* name;
    std::string text;
    Words entries;
    std::optional<std::string> qxPath = std::nullopt;
    bool echo = false;
};

const TokenCase kTokenCases[] = {
    {"empty file", "", {}},
    {"separators only", " \t\r\n \n", {}},
    {"runs of separators make no empty words", "  a \t\tb\r\n\r\nc  ", {"a", "b", "c"}},
    {"last word without a line end", "-GRIDWORK /a\n-GRIDWAIT", {"-GRIDWORK", "/a", "-GRIDWAIT"}},
    {"double quotes stay with the word", "-GRIDJOBNAME \"my job\"\n",
     {"-GRIDJOBNAME", "\"my job\""}},
    {"apostrophes stay with the word", "'a b' x", {"'a b'", "x"}},
    {"parentheses group a value", "-GRIDOPTS (queue=night a)\n",
     {"-GRIDOPTS", "(queue=night a)"}},
    {"a quote over a line end holds a blank", "\"a\nb\"", {"\"a b\""}},
    {"CR LF is one line end, in a quote one blank", "-A \"a\r\nb\"\r\n-B (c\r\r\nd)",
     {"-A", "\"a b\"", "-B", "(c  d)"}},
    {"tab and carriage return in a quote become blanks", "(a\tb\rc)", {"(a b c)"}},
    {"characters before a quote join it", "x=\"a b\" y", {"x=\"a b\"", "y"}},
    {"the closing character ends the word at once", "\"a\"b 'c'(d)", {"\"a\"", "b", "'c'", "(d)"}},
    {"no nesting of parentheses", "(a (b) c)", {"(a (b)", "c)"}},
    {"other quote characters inside a quote are plain", "\"a ' ( ) b\"", {"\"a ' ( ) b\""}},
    {"a ')' outside a quote is plain", "a)b", {"a)b"}},
    {"an empty quote is a word", "\"\" ''", {"\"\"", "''"}},
    {"an unclosed quote at the end is dropped", "a \"b c", {"a"}},
    {"a comment is dropped", "a /* b c */ d", {"a", "d"}},
    {"a comment over lines", "a /* b\n c\n */d", {"a", "d"}},
    {"an opening inside a comment means nothing", "/* x /* y */ z", {"z"}},
    {"a comment needs no closing", "a /* b", {"a"}},
    {"the star that opens a comment does not close it", "/*/ x */ y", {"y"}},
    {"the shortest comment", "/**/y", {"y"}},
    {"stars before the closing", "/* a ***/ b", {"b"}},
    {"a word right before a comment is appended", "ab/*c*/d", {"ab", "d"}},
    {"a slash alone is plain", "a/b a/ *b", {"a/b", "a/", "*b"}},
    {"comment markers in a quote mean nothing", "\"/* x */\"", {"\"/* x */\""}},
    {"a quote inside a comment means nothing", "/* \" */ a", {"a"}},
    {"-GRIDCONFIG in the file is an ordinary word", "-GRIDCONFIG other.cfg",
     {"-GRIDCONFIG", "other.cfg"}},

    {"-QXPATH sets the variable and leaves the vector", "-QXPATH /opt/qx\n-A", {"-A"},
     "/opt/qx"},
    {"-GRIDLIBPATH does the same, case ignored", "-gridLibPath /opt/lib", {}, "/opt/lib"},
    {"a quoted value loses its quotes", "-QXPATH \"/opt/my dir\"", {}, "/opt/my dir"},
    {"a parenthesised value loses its parentheses", "-QXPATH (/opt/x y)", {}, "/opt/x y"},
    {"a quoted value loses its first and last character", "-QXPATH x\"y z\"", {}, "\"y z"},
    {"an empty quoted value sets an empty variable", "-QXPATH \"\"", {}, ""},
    {"the last value wins", "-QXPATH a -GRIDLIBPATH b", {}, "b"},
    {"a second keyword keeps the value pending", "-QXPATH -GRIDLIBPATH x", {}, "x"},
    {"separators and comments keep it pending", "-QXPATH \n /* c */ x", {}, "x"},
    {"a pending value at the end sets nothing", "a -QXPATH", {"a"}},
    {"a pending value in an unclosed quote sets nothing", "-QXPATH \"x", {}},
    {"an option as the value is taken and still echoes", "-QXPATH -VERBOSE", {}, "-VERBOSE",
     true},
    {"a word before a comment is not the pending value", "-QXPATH a/* c */ b", {"a"}, "b"},
    {"a keyword before a comment is an ordinary word", "-QXPATH/* c */ x", {"-QXPATH", "x"}},

    {"-VERBOSE asks for the echo", "-VERBOSE", {"-VERBOSE"}, std::nullopt, true},
    {"-generic asks for the echo, case ignored", "-generic", {"-generic"}, std::nullopt, true},
    {"a quoted -VERBOSE does not", "\"-VERBOSE\"", {"\"-VERBOSE\""}},
    {"-VERBOSE right before a comment does not", "-VERBOSE/* c */", {"-VERBOSE"}},
    {"a longer word is not the keyword", "-VERBOSEX", {"-VERBOSEX"}},
};

TEST(OptionTokenizer, TakesTheWordsOfAFile) {
    for (const TokenCase& c : kTokenCases) {
        SCOPED_TRACE(c.name);
        const TokenizedText result = tokenizeOptionText(c.text);
        EXPECT_EQ(result.verdict, TokenizerVerdict::fine);
        EXPECT_EQ(result.words.entries, c.entries);
        EXPECT_EQ(result.words.qxPath, c.qxPath);
        EXPECT_EQ(result.words.echo, c.echo);
    }
}

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

TEST(OptionTokenizer, TakesWordsUpToTheBufferWhole) {
    const std::string longest = repeated('a', kMaxTokenLength);
    // The three texts end the word in different ways: by finish(), by a separator and by the
    // closing quote. Quotes count towards the limit, so the quoted text has two letters fewer:
    // 4093 + 2 = 4095.
    for (const std::string& text : {longest, longest + "\n", "\"" + longest.substr(2) + "\""}) {
        const TokenizedText result = tokenizeOptionText(text);
        ASSERT_EQ(result.verdict, TokenizerVerdict::fine);
        ASSERT_EQ(result.words.entries.size(), 1u);
        EXPECT_EQ(result.words.entries[0].size(), kMaxTokenLength);
    }
    // A longer QXPATH value is no different: the buffer holds the word.
    const TokenizedText path = tokenizeOptionText("-QXPATH " + longest);
    EXPECT_EQ(path.verdict, TokenizerVerdict::fine);
    EXPECT_EQ(path.words.qxPath, longest);
}

TEST(OptionTokenizer, RefusesAFileWithALongerWord) {
    const std::string tooLong = repeated('a', kMaxTokenLength + 1);
    // The 4096th character trips the limit inside addToToken, before it matters what the word
    // would have become, so a QXPATH value, an unclosed quote and a word before a comment are
    // refused alike.
    const std::string cases[] = {
        tooLong,
        "-A " + tooLong + " -B",
        "\"" + tooLong + "\"",
        "\"" + repeated('a', kMaxTokenLength - 1) + "\"",  // the closing quote is one too many
        "-QXPATH " + tooLong,
        "\"" + tooLong,  // even one that would be dropped
        tooLong + "/* c */",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        const TokenizedText result = tokenizeOptionText(text);
        EXPECT_EQ(result.verdict, TokenizerVerdict::tokenTooLong);
    }
}

// The comment's text is 3 * 4096 = 12288 characters long, yet none of it reaches the token. The
// '/' that opens it is stored first and taken off again when '*' follows, so it leaves no entry
// either.
TEST(OptionTokenizer, ALongCommentIsNoWord) {
    const TokenizedText result =
        tokenizeOptionText("a /*" + repeated('c', 3 * kTokenBufferSize) + "*/ b");
    EXPECT_EQ(result.verdict, TokenizerVerdict::fine);
    EXPECT_EQ(result.words.entries, (Words{"a", "b"}));
}

// Gives count distinct words, each ended by a line feed, so that a test can append one more word
// directly.
std::string words(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "w" + std::to_string(i) + "\n";
    return text;
}

TEST(OptionTokenizer, TakesAsManyEntriesAsTheVectorHasRoomFor) {
    const TokenizedText result = tokenizeOptionText(words(kMaxOptionFileEntries));
    EXPECT_EQ(result.verdict, TokenizerVerdict::fine);
    EXPECT_EQ(result.words.entries.size(), kMaxOptionFileEntries);
    // QXPATH pairs do not enter the vector, so they do not count.
    const TokenizedText withPath =
        tokenizeOptionText("-QXPATH a " + words(kMaxOptionFileEntries) + " -QXPATH b");
    // The text has 645 words, but the two -QXPATH pairs account for 4 of them, which leaves 641
    // entries.
    EXPECT_EQ(withPath.verdict, TokenizerVerdict::fine);
    EXPECT_EQ(withPath.words.qxPath, "b");
}

TEST(OptionTokenizer, RefusesAFileWithMoreEntries) {
    const std::string tooMany = words(kMaxOptionFileEntries + 1);
    // Each row goes over by one entry, number 642, through a different way of ending a word; the
    // first ends it at a separator. All four ways lead to appendEntry, which tests the size before
    // it pushes.
    const std::string cases[] = {
        tooMany,
        words(kMaxOptionFileEntries) + "last",             // the last word at the end of the file
        words(kMaxOptionFileEntries) + "\"quoted\"",       // ended by its quote
        words(kMaxOptionFileEntries) + "before/* c */",    // ended by a comment
    };
    for (const std::string& text : cases) {
        const TokenizedText result = tokenizeOptionText(text);
        EXPECT_EQ(result.verdict, TokenizerVerdict::tooManyEntries);
    }
}

TEST(OptionTokenizer, TakesNothingOnceRefused) {
    OptionTokenizer tokenizer;
    for (char c : repeated('a', kMaxTokenLength)) ASSERT_TRUE(tokenizer.take(c));
    EXPECT_FALSE(tokenizer.take('a'));
    // The token holds 4095 letters here, and a blank would normally end that word and append it.
    // After the refusal take() returns before looking at the byte, and finish() returns at once
    // too, so no entry appears.
    EXPECT_FALSE(tokenizer.take(' '));
    tokenizer.finish();
    EXPECT_EQ(tokenizer.verdict(), TokenizerVerdict::tokenTooLong);
    EXPECT_TRUE(tokenizer.words().entries.empty());
}

}  // namespace
}  // namespace zeljixo
