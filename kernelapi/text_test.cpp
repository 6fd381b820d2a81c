/*
 * Exercises the text routines mostly through tables of inputs and expected results. Many rows pass
 * a count shorter than the text, or a null pointer, to show that the count alone limits what is
 * read. The joinWide tests compare a whole buffer filled with sentinels, so a write past the
 * allowed units shows. The dupWide tests use a pool that records its requests and can refuse them.
 */
#include "kernelapi/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernelapi/test_pool.h"

namespace zeljixo {
namespace {

using namespace std::string_view_literals;

// The routines take signed 64-bit counts, while a view reports an unsigned size.
std::int64_t count(std::u16string_view text) { return static_cast<std::int64_t>(text.size()); }

TEST(GetWideLength, CountsUnitsBeforeTheFirstZero) {
    EXPECT_EQ(getWideLength(nullptr), 0);
    EXPECT_EQ(getWideLength(u""), 0);
    EXPECT_EQ(getWideLength(u"abc"), 3);
    // The pointer carries no length, so the zero inside the literal ends the text, and "cd" is not
    // counted.
    EXPECT_EQ(getWideLength(u"ab\0cd"), 2);
    EXPECT_EQ(getWideLength(u"\xD800\xDC00"), 2);  // a surrogate pair is two units
}

TEST(FillWide, FillsExactlyCountUnits) {
    std::u16string buffer = u"abcdef";
    fillWide(buffer.data(), u'*', 4);
    EXPECT_EQ(buffer, u"****ef");
    // A count of 0 must leave the buffer as the first call left it.
    fillWide(buffer.data(), u'-', 0);
    EXPECT_EQ(buffer, u"****ef");
}

TEST(CompareWide, ComparesUnsignedUnitsWithoutFolding) {
    struct Row {
        std::u16string_view a, b;
        std::uint64_t count;
        int expected;
    };
    // The expected sign is exact: the routine promises -1 or 1, not just a negative or positive
    // number.
    const Row rows[] = {
        {u"B", u"a", 1, -1},                  // no case folding
        {u"\u00E9", u"e", 1, 1},              // unsigned
        {u"\xFFFF", u"\x0001", 1, 1},         // unsigned, also at the top
        {u"abc", u"abd", 3, -1},
        {u"abd", u"abc", 3, 1},
        {u"abc", u"abc", 3, 0},
        {u"abX", u"abY", 2, 0},               // units beyond count are not compared
        {u"x", u"y", 0, 0},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // The counts are passed separately from the views, so a row can stop before the end: "abX"
        // and "abY" are equal over 2 units.
        EXPECT_EQ(compareWide(rows[i].a.data(), rows[i].b.data(), rows[i].count), rows[i].expected)
            << "row " << i;
    }
}

TEST(CaseMapping, MapsInPlaceOnlyCountUnits) {
    std::u16string text = u"grid\u00FFWORK";
    // The count of 5 takes in "grid" and U+00FF. That unit leaves the 8-bit range when raised, to
    // U+0178, and the lowering below brings it back.
    upperWide(text.data(), 5);
    EXPECT_EQ(text, u"GRID\u0178WORK");
    lowerWide(text.data(), count(text));
    EXPECT_EQ(text, u"grid\u00FFwork");
    lowerWide(text.data(), 0);
    upperWide(text.data(), 0);
    EXPECT_EQ(text, u"grid\u00FFwork");
}

TEST(CaseMapping, EdgeUnits) {
    EXPECT_EQ(upperWideChar(0x00FF), 0x0178);
    // This unit and the next two have no single upper-case unit in the table and must come back
    // unchanged.
    EXPECT_EQ(upperWideChar(0x00DF), 0x00DF);
    EXPECT_EQ(upperWideChar(0x00B5), 0x00B5);
    EXPECT_EQ(upperWideChar(0x03C2), 0x03C2);
    // An upward step of 8, so upper case is not always the lower number.
    EXPECT_EQ(upperWideChar(0x1F80), 0x1F88);
    // The expected values are those of the case table, not of Unicode at large: U+212A, for one,
    // has the lower case k in Unicode but stays as it is here. Replacing the table by a library's
    // mapping would fail this test.
    std::u16string lowered = u"\u0130\u212A\u2126\u10A0\u018E";
    lowerWide(lowered.data(), count(lowered));
    EXPECT_EQ(lowered, u"\u0130\u212A\u2126\u10D0\u0258");
}

TEST(EqualWideNoCase, ComparesLowerCases) {
    EXPECT_EQ(equalWideNoCase(u"_PROMPT_", 8, u"_prompt_", 8), 1);
    EXPECT_EQ(equalWideNoCase(u"_PROMPT_", 8, u"_prompx_", 8), 0);
    EXPECT_EQ(equalWideNoCase(u"", 0, u"", 0), 1);
    // Unequal counts decide without a unit being read.
    EXPECT_EQ(equalWideNoCase(u"_PROMPT_", 8, nullptr, 7), 0);
}

TEST(EqualWideNoCaseUpper, ComparesUpperCases) {
    EXPECT_EQ(equalWideNoCaseUpper(u"_ALL_", 5, u"_all_", 5), 1);
    // One unit differs, at index 3, so the units before it have to match for the comparison to get
    // there.
    EXPECT_EQ(equalWideNoCaseUpper(u"_ALL_", 5, u"_alx_", 5), 0);
    EXPECT_EQ(equalWideNoCaseUpper(u"\u017F", 1, u"S", 1), 1);
    // The null text is allowed only because the counts 3 and 4 already differ.
    EXPECT_EQ(equalWideNoCaseUpper(u"ALL", 3, nullptr, 4), 0);
}

// The case table is not symmetric, so the two equalities part on some units.
TEST(EqualWideNoCase, TheTwoEqualitiesDifferWhereTheTableIsAsymmetric) {
    // Raising U+017F gives S, the same as raising s, but lowering leaves U+017F as it is, so only
    // the upper-case comparison matches.
    EXPECT_EQ(equalWideNoCaseUpper(u"\u017F", 1, u"s", 1), 1);
    EXPECT_EQ(equalWideNoCase(u"\u017F", 1, u"s", 1), 0);
    // The reverse case: U+10A0 is lowered to U+10D0, but raising U+10D0 does not lead back to
    // U+10A0.
    EXPECT_EQ(equalWideNoCase(u"\u10A0", 1, u"\u10D0", 1), 1);
    EXPECT_EQ(equalWideNoCaseUpper(u"\u10A0", 1, u"\u10D0", 1), 0);
}

TEST(EqualWideNoCase, LeavesTheInputsAlone) {
    const std::u16string a = u"MiXeD", b = u"mixed";
    // Separate copies go into the calls, so the originals remain to compare against afterwards.
    std::u16string aCopy = a, bCopy = b;
    EXPECT_EQ(equalWideNoCase(aCopy.data(), 5, bCopy.data(), 5), 1);
    EXPECT_EQ(equalWideNoCaseUpper(aCopy.data(), 5, bCopy.data(), 5), 1);
    EXPECT_EQ(aCopy, a);
    EXPECT_EQ(bCopy, b);
}

TEST(FindWideChar, FindsTheFirstEqualUnit) {
    // The count claims 3 units, yet null must be answered before any of them is read.
    EXPECT_EQ(findWideChar(nullptr, 3, u'a'), -1);
    EXPECT_EQ(findWideChar(u"abc", 0, u'a'), -1);
    EXPECT_EQ(findWideChar(u"a@b@c", 5, u'@'), 1);
    EXPECT_EQ(findWideChar(u"abc", 3, u'x'), -1);
    EXPECT_EQ(findWideChar(u"abc", 2, u'c'), -1);  // beyond the count
    EXPECT_EQ(findWideChar(u"abc", 3, u'c'), 2);
}

TEST(FindWide, FindsTheFirstOccurrence) {
    struct Row {
        // A pointer with its own count rather than a view, so that a row can pass fewer units than
        // the literal holds.
        const char16_t* haystack;  // may be null
        std::int64_t haystackCount;
        std::u16string_view needle;
        std::int64_t expected;
    };
    // The row "aaab" with "aab" checks that the search restarts one unit further on: at 0 the
    // first two units match and the third fails, and at 1 all three match.
    const Row rows[] = {
        {u"", 0, u"", 0},          // an empty needle is found at once
        {nullptr, 0, u"", 0},      // whatever the haystack
        {u"abc", 3, u"", 0},
        {u"", 0, u"a", -1},        // a needle in an empty haystack
        {u"abcabc", 6, u"cab", 2},
        {u"ab", 2, u"abc", -1},    // needle longer than the haystack
        {u"abc", 3, u"bc", 1},     // at the very end
        {u"abc", 3, u"cd", -1},    // runs past the end
        {u"aaab", 4, u"aab", 1},   // a first unit that starts no match
        {u"abcabc", 5, u"bc", 1},
        {u"abcabc", 5, u"abc", 0},
        {u"xxabc", 4, u"abc", -1}, // the match would need a unit beyond the count
    };
    for (const Row& row : rows) {
        EXPECT_EQ(findWide(row.haystack, row.haystackCount, row.needle.data(), count(row.needle)),
                  row.expected)
            << "needle of " << row.needle.size() << " in " << row.haystackCount;
    }
}

// joinWide writes into a buffer whose units beyond what it may touch hold a
// sentinel.
constexpr char16_t kSentinel = u'#';
// Larger than the greatest capacity in the table, 10, so sentinels remain after the permitted
// units in each row.
constexpr std::size_t kBufferUnits = 16;

// One call of joinWide and the complete buffer it must leave behind. Expected buffers that contain
// a zero unit need the sv suffix, since a view made from a bare pointer would end at that zero.
struct JoinRow {
    std::int64_t capacity;
    char16_t separator;
    std::vector<std::u16string_view> pieces;
    std::u16string_view expectedBuffer;  // the first kBufferUnits units afterwards
    std::int64_t expectedWritten;
};

// The number of pieces in an initializer list is fixed when the code is compiled, so each size
// that a row can have needs its own call.
std::u16string joinedBuffer(const JoinRow& row, std::int64_t& written) {
    std::u16string buffer(kBufferUnits, kSentinel);
    switch (row.pieces.size()) {
    case 0:
        // The type is written out because a bare {} could also stand for the pieceCount of the C
        // form.
        written = joinWide(buffer.data(), row.capacity, row.separator,
                           std::initializer_list<std::u16string_view>{});
        break;
    case 1: written = joinWide(buffer.data(), row.capacity, row.separator, {row.pieces[0]}); break;
    case 2:
        written =
            joinWide(buffer.data(), row.capacity, row.separator, {row.pieces[0], row.pieces[1]});
        break;
    case 3:
        written = joinWide(buffer.data(), row.capacity, row.separator,
                           {row.pieces[0], row.pieces[1], row.pieces[2]});
        break;
    // A row with more than three pieces needs a new case above; until then it is reported here
    // instead of passing unnoticed.
    default: ADD_FAILURE() << "too many pieces for the table";
    }
    return buffer;
}

TEST(JoinWide, CapacityRules) {
    // How capacity -5 gives its result: the room is 4, "ab" leaves 2, a separator and the empty
    // piece leave 1, and the next separator takes the last unit. Nothing of "cd" fits, so 4 units
    // are reported and the zero unit goes to index 4.
    const JoinRow rows[] = {
        // Room left over is blank-filled; no zero unit.
        {10, u',', {u"ab", u"", u"cd"}, u"ab,,cd    ######", 6},
        // The room ran out right after a separator; then the zero unit.
        {-5, u',', {u"ab", u"", u"cd"}, u"ab,,\0###########"sv, 4},
        {0, u',', {u"ab", u"cd"}, u"################", 0},
        {-1, u',', {u"ab", u"cd"}, u"\0###############"sv, 0},
        {3, kNoSeparator, {u"abcd"}, u"abc#############", 3},
        {-4, kNoSeparator, {u"abcd"}, u"abc\0############"sv, 3},
        {4, kNoSeparator, {u"ab", u"cd", u"ef"}, u"abcd############", 4},
        // A separator only between pieces, and only while room remains.
        {2, u',', {u"ab", u"cd"}, u"ab##############", 2},
        {3, u',', {u"ab", u"cd"}, u"ab,#############", 3},
        {-4, u',', {u"ab", u"cd"}, u"ab,\0############"sv, 3},
        {6, u'/', {u"ab", u"cd"}, u"ab/cd ##########", 5},
        // A piece longer than the room is cut, and nothing follows it.
        {5, u',', {u"abcdefg", u"x"}, u"abcde###########", 5},
        // Empty pieces still take separators on both sides.
        {-8, u'.', {u"", u"", u""}, u"..\0#############"sv, 2},
        {4, u',', {}, u"    ############", 0},
        {-4, u',', {}, u"\0###############"sv, 0},
    };
    for (const JoinRow& row : rows) {
        // A value that joinWide does not return for these rows, so a call that was skipped shows
        // up in the second check.
        std::int64_t written = -1;
        const std::u16string buffer = joinedBuffer(row, written);
        EXPECT_EQ(buffer, row.expectedBuffer) << "capacity " << row.capacity;
        EXPECT_EQ(written, row.expectedWritten) << "capacity " << row.capacity;
    }
}

TEST(JoinWide, CFormTakesPointerAndCountPairs) {
    std::u16string buffer(kBufferUnits, kSentinel);
    // Each count is written as a 64-bit value because arguments after pieceCount are not
    // converted: a plain 2 would be passed as an int and read as 64 bits.
    EXPECT_EQ(joinWide(buffer.data(), 10, u',', 3, u"ab", std::int64_t{2}, u"", std::int64_t{0},
                       u"cd", std::int64_t{2}),
              6);
    EXPECT_EQ(buffer, u"ab,,cd    ######");

    // The first call changed 10 units, so the sentinels have to be restored before the next one.
    buffer.assign(kBufferUnits, kSentinel);
    EXPECT_EQ(joinWide(buffer.data(), -5, u',', 3, u"ab", std::int64_t{2}, u"", std::int64_t{0},
                       u"cd", std::int64_t{2}),
              4);
    EXPECT_EQ(buffer, u"ab,,\0###########"sv);
}

TEST(JoinWide, CFormReadsNoPieceAfterTheRoomIsGone) {
    std::u16string buffer(kBufferUnits, kSentinel);
    // The third piece would crash if it were read.
    EXPECT_EQ(joinWide(buffer.data(), 3, u',', 3, u"ab", std::int64_t{2}, u"cd", std::int64_t{2},
                       static_cast<const char16_t*>(nullptr), std::int64_t{5}),
              3);
    // "ab" leaves one unit of the three and the separator takes it, so the joining stops at the
    // second piece, before the null one is fetched.
    EXPECT_EQ(buffer, u"ab,#############");
}

using fakes::TestPool;

TEST(DupWide, CopiesWithATerminatingZeroUnit) {
    TestPool pool;
    char16_t* copy = nullptr;
    // The text has 8 units but the count is 5, so "xyz" must not appear in the copy.
    dupWide(pool.pool(), u"job42xyz", 5, &copy);
    ASSERT_NE(copy, nullptr);
    // The view finds its end by looking for a zero unit, so this also checks the one after the
    // copy.
    EXPECT_EQ(std::u16string_view(copy), u"job42");
    ASSERT_EQ(pool.requests.size(), 1u);
    // Five units of 2 bytes and one zero unit: 10 + 2 = 12.
    EXPECT_EQ(pool.requests[0].bytes, 12u);
    // The terminating unit depends on this flag: dupWide doesn't write it, and the test pool fills
    // other blocks with a nonzero byte.
    EXPECT_NE(pool.requests[0].flags & kPoolZeroFill, 0u);
}

TEST(DupWide, NothingToCopyAllocatesNothingAndLeavesTheOutPointer) {
    TestPool pool;
    // Pointing out at a real unit tells "left alone" apart from "set to null", which a null start
    // value could not.
    char16_t marker = u'm';
    char16_t* out = &marker;
    dupWide(pool.pool(), u"abc", 0, &out);
    EXPECT_EQ(out, &marker);
    dupWide(pool.pool(), nullptr, 3, &out);
    EXPECT_EQ(out, &marker);
    EXPECT_TRUE(pool.requests.empty());
}

TEST(DupWide, AnExhaustedPoolLeavesANullOutPointer) {
    TestPool pool;
    pool.runDry();
    char16_t marker = u'm';
    char16_t* out = &marker;
    dupWide(pool.pool(), u"abc", 3, &out);
    // The result of the pool is stored before it is tested, so the pointer to marker is replaced
    // by null.
    EXPECT_EQ(out, nullptr);
}

TEST(EqualArgNoCase, FoldsOnlyAsciiLetters) {
    struct Row {
        const char* text;
        const char* literal;
        std::int32_t length;
        int expected;
    };
    // The pairs "[" with "{" and "@" with "`" differ by 0x20, just as upper-case letters differ
    // from lower-case ones. A fold that merely cleared that bit would wrongly call them equal.
    const Row rows[] = {
        {"-gridconfig", "-GRIDCONFIG", 11, 1},
        {"-GridConfig", "-GRIDCONFIG", 11, 1},
        {"-gridconfig", "-gridconfig", 11, 1},
        {"-gridconfigx", "-GRIDCONFIG", 11, 0},  // the text is longer
        {"-gridconfi", "-GRIDCONFIG", 11, 0},    // the text is shorter
        {"-gridwork", "-GRIDWORKREM", 9, 1},     // only the literal's first length bytes
        {"", "", 0, 1},
        {"", "-X", 0, 1},
        {"\xE9", "\xC9", 1, 0},                  // bytes above 0x7F compare exactly
        {"\xE9", "\xE9", 1, 1},
        {"[", "{", 1, 0},                        // only a-z change
        {"@", "`", 1, 0},
        {"-help", "-HELQ", 5, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(equalArgNoCase(row.text, row.literal, row.length), row.expected)
            << '"' << row.text << "\" against \"" << row.literal << '"';
    }
}

TEST(DupArgString, CopiesAndDropsOneLineEnd) {
    struct Row {
        const char* text;
        const char* expected;
    };
    // Only the last byte is looked at, and only once: "a\n\n" keeps its first line feed, and
    // "a\nb" keeps the one in the middle.
    const Row rows[] = {
        {"", ""},
        {"abc", "abc"},
        {"abc\n", "abc"},
        {"abc\r", "abc"},
        {"abc\r\n", "abc\r"},  // only one byte goes
        {"a\n\n", "a\n"},
        {"\n", ""},
        {"a\nb", "a\nb"},
    };
    for (const Row& row : rows) {
        // The copy comes from std::malloc, so it needs std::free rather than delete. The smart
        // pointer releases it even when the assertion below leaves the test early.
        std::unique_ptr<char, decltype(&std::free)> copy(dupArgString(row.text), &std::free);
        ASSERT_NE(copy, nullptr);
        // Even a text that needs no change must come back as a new block, since the caller is
        // going to free it.
        EXPECT_NE(copy.get(), row.text);
        EXPECT_STREQ(copy.get(), row.expected);
    }
    EXPECT_EQ(dupArgString(nullptr), nullptr);
}

}  // namespace
}  // namespace zeljixo
