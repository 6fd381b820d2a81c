// The case table: its shape, the rows that tell a wrong source or a wrong
// exception apart, and every exception range.
#include "kernelapi/case_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "kernelapi/text.h"

namespace zeljixo {
namespace {

// Checks the case table both as raw data and through the lookups that callers use. Some tests
// compare the block index, the pair lists and the escape deltas of caseTable with literal values
// and with each other. The others run units through upper and lower, thin wrappers over
// upperWideChar and lowerWide, and mostly state what they expect as RangeRow rows that expectRange
// walks unit by unit. The raw checks read delta positions through kMappedBlocks, so they mean
// something only while the block order that the first test pins holds.
char16_t upper(char16_t unit) { return upperWideChar(unit); }

char16_t lower(char16_t unit) {
    // lowerWide works in place on a buffer and a count, so the by-value parameter serves as a
    // one-unit buffer and the caller's unit stays untouched.
    lowerWide(&unit, 1);
    return unit;
}

// The first unit of each block that has deltas. The position in this list fixes where the deltas
// lie: 0x0380 is entry 6, so its deltas start at 6 * 128 = 768. A block added to the table must go
// in at the same place here.
constexpr char16_t kMappedBlocks[kCaseMappedBlocks] = {
    0x0000, 0x0080, 0x0100, 0x0180, 0x0200, 0x0280, 0x0380, 0x0400, 0x0480, 0x0500,
    0x0580, 0x1080, 0x1E00, 0x1E80, 0x1F00, 0x1F80, 0x2100, 0x2480, 0xFF00,
};

TEST(CaseTable, MapsTheNineteenBlocksInOrder) {
    // Blocks not listed must hold exactly -1, which is stricter than the lookup rule that any
    // negative entry means no change.
    std::vector<std::int16_t> expected(kCaseBlockCount, -1);
    for (std::size_t i = 0; i < kCaseMappedBlocks; ++i) {
        // For 0x0380 this sets entry 0x0380 >> 7 = 7 to 768, while entry 6, the block at 0x0300,
        // stays -1.
        expected[kMappedBlocks[i] >> kCaseBlockShift] =
            static_cast<std::int16_t>(i * kCaseBlockSize);
    }
    EXPECT_EQ(std::vector<std::int16_t>(caseTable.blockIndex.begin(), caseTable.blockIndex.end()),
              expected);
}

TEST(CaseTable, UnitsOutsideTheBlocksMapToThemselves) {
    // The counter is wider than a unit: a char16_t would wrap from 0xFFFF to 0 and the loop would
    // not end.
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
        // Zero is a real offset, that of the first block, so only a negative entry marks a block
        // without mappings.
        if (caseTable.blockIndex[u >> kCaseBlockShift] >= 0) continue;
        const auto unit = static_cast<char16_t>(u);
        // ASSERT stops at the first wrong unit; one bad lookup could otherwise report tens of
        // thousands of failures.
        ASSERT_EQ(upper(unit), unit) << std::hex << u;
        ASSERT_EQ(lower(unit), unit) << std::hex << u;
    }
}

// The parameter is auto because the two lists are arrays of different lengths, 21 and 20. Pairs of
// int give the comparison an equality and print as numbers on failure. The closing zero pair is
// copied too, so a list that lost its end marker fails.
std::vector<std::pair<int, int>> pairsOf(const auto& list) {
    std::vector<std::pair<int, int>> pairs;
    for (const CasePair& pair : list) pairs.emplace_back(pair.from, pair.to);
    return pairs;
}

TEST(CaseTable, PairListsHoldTheWideMappings) {
    const std::vector<std::pair<int, int>> upperPairs = {
        {0x017F, 0x0053}, {0x0253, 0x0181}, {0x0254, 0x0186}, {0x0257, 0x018A}, {0x0258, 0x018E},
        {0x0259, 0x018F}, {0x025B, 0x0190}, {0x0260, 0x0193}, {0x0263, 0x0194}, {0x0268, 0x0197},
        {0x0269, 0x0196}, {0x026F, 0x019C}, {0x0272, 0x019D}, {0x0283, 0x01A9}, {0x0288, 0x01AE},
        {0x028A, 0x01B1}, {0x028B, 0x01B2}, {0x0292, 0x01B7}, {0x1F78, 0x1FF8}, {0x1F79, 0x1FF9},
        {0, 0}};
    // The reverse of the upper list without 0x017F, since 0x0053 lowers to 0x0073 and not back to
    // 0x017F. The pair 0x1FF8 to 0x1F78 differs by -128, which a signed byte could hold, but that
    // value is the escape itself, so the pair has to be listed.
    const std::vector<std::pair<int, int>> lowerPairs = {
        {0x0181, 0x0253}, {0x0186, 0x0254}, {0x018A, 0x0257}, {0x018E, 0x0258}, {0x018F, 0x0259},
        {0x0190, 0x025B}, {0x0193, 0x0260}, {0x0194, 0x0263}, {0x0196, 0x0269}, {0x0197, 0x0268},
        {0x019C, 0x026F}, {0x019D, 0x0272}, {0x01A9, 0x0283}, {0x01AE, 0x0288}, {0x01B1, 0x028A},
        {0x01B2, 0x028B}, {0x01B7, 0x0292}, {0x1FF8, 0x1F78}, {0x1FF9, 0x1F79}, {0, 0}};
    EXPECT_EQ(pairsOf(caseTable.upperPairs), upperPairs);
    EXPECT_EQ(pairsOf(caseTable.lowerPairs), lowerPairs);
}

// A delta escapes to the list exactly for the units the list holds, so no
// unit of a list is shadowed by a delta and no escape ends in "unchanged".
void expectEscapesMatchPairs(const auto& deltas, const auto& pairs, const char* direction) {
    std::set<int> escaped;
    for (std::size_t i = 0; i < kCaseMappedBlocks; ++i) {
        for (std::size_t j = 0; j < kCaseBlockSize; ++j) {
            if (deltas[i * kCaseBlockSize + j] == kCasePairEscape) {
                // Turns a delta's position back into its unit: block 4 starts at 0x0200, so
                // position 4 * 128 + 0x53 stands for 0x0253.
                escaped.insert(static_cast<int>(kMappedBlocks[i] + j));
            }
        }
    }
    std::set<int> listed;
    for (const CasePair& pair : pairs) {
        // The end marker is no mapping; counted as one, it would demand an escape for unit 0.
        if (pair.from != 0) listed.insert(pair.from);
    }
    // Sets ignore order and repeats; PairListsHoldTheWideMappings is what pins those.
    EXPECT_EQ(escaped, listed) << direction;
}

TEST(CaseTable, EscapesAreExactlyThePairs) {
    expectEscapesMatchPairs(caseTable.upperDeltas, caseTable.upperPairs, "upper");
    expectEscapesMatchPairs(caseTable.lowerDeltas, caseTable.lowerPairs, "lower");
}

enum class Direction { upper, lower };

// Units first..last map to target, target + 1, ... (or to themselves when
// target is 0).
struct RangeRow {
    Direction direction;
    char16_t first;
    // Inclusive, so a row for a single unit repeats first here.
    char16_t last;
    char16_t target;
};

void expectRange(const RangeRow& row) {
    for (std::uint32_t u = row.first; u <= row.last; ++u) {
        const auto unit = static_cast<char16_t>(u);
        // In the row 0x00E0 to 0x00F6 with target 0x00C0, unit 0x00E5 must give 0x00C0 + 5 =
        // 0x00C5. Mappings that alternate between neighbouring units do not fit this form and need
        // a row per unit.
        const auto want = static_cast<char16_t>(row.target == 0 ? u : row.target + (u - row.first));
        const char16_t got = row.direction == Direction::upper ? upper(unit) : lower(unit);
        // EXPECT lets the walk go on, so a failure shows how far a wrong range reaches.
        EXPECT_EQ(got, want) << (row.direction == Direction::upper ? "upper " : "lower ")
                             << std::hex << u;
    }
}

// Rows chosen where a plausible table would differ. The signs 0x00D7 and 0x00F7 sit inside the
// Latin-1 letter ranges yet must not move. A titlecase digraph such as 0x01C5 changes both ways,
// to 0x01C4 and to 0x01C6. Units such as 0x00B5 and 0x212A have Unicode case mappings that this
// table leaves out, so regenerating from plain Unicode data would fail here.
TEST(CaseTable, TellingRows) {
    const RangeRow rows[] = {
        {Direction::upper, u'a', u'z', u'A'},
        {Direction::lower, u'A', u'Z', u'a'},
        {Direction::upper, u'A', u'Z', 0},
        {Direction::lower, u'a', u'z', 0},
        {Direction::upper, 0x00E0, 0x00F6, 0x00C0},
        {Direction::upper, 0x00F8, 0x00FE, 0x00D8},
        {Direction::lower, 0x00C0, 0x00D6, 0x00E0},
        {Direction::lower, 0x00D8, 0x00DE, 0x00F8},
        {Direction::upper, 0x00D7, 0x00D7, 0},
        {Direction::upper, 0x00F7, 0x00F7, 0},
        {Direction::lower, 0x00D7, 0x00D7, 0},
        {Direction::lower, 0x00F7, 0x00F7, 0},
        {Direction::upper, 0x00FF, 0x00FF, 0x0178},
        {Direction::lower, 0x0178, 0x0178, 0x00FF},
        {Direction::upper, 0x017F, 0x017F, 0x0053},
        {Direction::lower, 0x017F, 0x017F, 0},
        {Direction::upper, 0x1F80, 0x1F80, 0x1F88},
        {Direction::upper, 0x1FB3, 0x1FB3, 0x1FBC},
        // The titlecase digraphs.
        {Direction::upper, 0x01C5, 0x01C5, 0x01C4},
        {Direction::upper, 0x01C8, 0x01C8, 0x01C7},
        {Direction::upper, 0x01CB, 0x01CB, 0x01CA},
        {Direction::upper, 0x01F2, 0x01F2, 0x01F1},
        {Direction::lower, 0x01C5, 0x01C5, 0x01C6},
        {Direction::lower, 0x01C8, 0x01C8, 0x01C9},
        {Direction::lower, 0x01CB, 0x01CB, 0x01CC},
        {Direction::lower, 0x01F2, 0x01F2, 0x01F3},
        // The Greek symbols: upper only.
        {Direction::upper, 0x03D0, 0x03D0, 0x0392},
        {Direction::upper, 0x03D1, 0x03D1, 0x0398},
        {Direction::upper, 0x03D5, 0x03D5, 0x03A6},
        {Direction::upper, 0x03D6, 0x03D6, 0x03A0},
        {Direction::upper, 0x03F0, 0x03F0, 0x039A},
        {Direction::upper, 0x03F1, 0x03F1, 0x03A1},
        {Direction::lower, 0x03D0, 0x03D1, 0},
        {Direction::lower, 0x03D5, 0x03D6, 0},
        {Direction::lower, 0x03F0, 0x03F1, 0},
        // Roman numerals, circled letters, fullwidth letters.
        {Direction::upper, 0x2170, 0x217F, 0x2160},
        {Direction::lower, 0x2160, 0x216F, 0x2170},
        {Direction::upper, 0x24D0, 0x24E9, 0x24B6},
        {Direction::lower, 0x24B6, 0x24CF, 0x24D0},
        {Direction::upper, 0xFF41, 0xFF5A, 0xFF21},
        {Direction::lower, 0xFF21, 0xFF3A, 0xFF41},
        // Unchanged.
        {Direction::upper, 0x00DF, 0x00DF, 0},
        {Direction::upper, 0x00B5, 0x00B5, 0},
        {Direction::upper, 0x03C2, 0x03C2, 0},
        {Direction::lower, 0x0130, 0x0130, 0},
        {Direction::lower, 0x212A, 0x212A, 0},
        {Direction::lower, 0x2126, 0x2126, 0},
        // Surrogates are ordinary units.
        {Direction::upper, 0xD800, 0xDFFF, 0},
        {Direction::lower, 0xD800, 0xDFFF, 0},
    };
    for (const RangeRow& row : rows) expectRange(row);
}

// Nearly all rows demand no change. The last belongs with the one for 0x01DD: Unicode pairs 0x01DD
// with 0x018E, but this table pairs 0x0258 with it instead.
TEST(CaseTable, UpperExceptions) {
    const RangeRow rows[] = {
        {Direction::upper, 0x00B5, 0x00B5, 0}, {Direction::upper, 0x0131, 0x0131, 0},
        {Direction::upper, 0x0180, 0x0180, 0}, {Direction::upper, 0x0195, 0x0195, 0},
        {Direction::upper, 0x019A, 0x019E, 0}, {Direction::upper, 0x01BF, 0x01BF, 0},
        {Direction::upper, 0x01DD, 0x01DD, 0}, {Direction::upper, 0x01F9, 0x01F9, 0},
        {Direction::upper, 0x0219, 0x0252, 0}, {Direction::upper, 0x0256, 0x0256, 0},
        {Direction::upper, 0x025C, 0x025C, 0}, {Direction::upper, 0x0261, 0x0261, 0},
        {Direction::upper, 0x0264, 0x0266, 0}, {Direction::upper, 0x026A, 0x026C, 0},
        {Direction::upper, 0x0271, 0x0271, 0}, {Direction::upper, 0x0275, 0x0282, 0},
        {Direction::upper, 0x0287, 0x0287, 0}, {Direction::upper, 0x0289, 0x0289, 0},
        {Direction::upper, 0x028C, 0x028C, 0}, {Direction::upper, 0x029D, 0x029E, 0},
        {Direction::upper, 0x03C2, 0x03C2, 0}, {Direction::upper, 0x03D7, 0x03E1, 0},
        {Direction::upper, 0x03F2, 0x03FB, 0}, {Direction::upper, 0x0450, 0x0450, 0},
        {Direction::upper, 0x045D, 0x045D, 0}, {Direction::upper, 0x048B, 0x048F, 0},
        {Direction::upper, 0x04C6, 0x04C6, 0}, {Direction::upper, 0x04CA, 0x04CA, 0},
        {Direction::upper, 0x04CE, 0x04CF, 0}, {Direction::upper, 0x04ED, 0x04ED, 0},
        {Direction::upper, 0x04F7, 0x04F7, 0}, {Direction::upper, 0x04FB, 0x052F, 0},
        {Direction::upper, 0x10D0, 0x10FF, 0}, {Direction::upper, 0x1E9B, 0x1E9B, 0},
        {Direction::upper, 0x1EFB, 0x1EFF, 0}, {Direction::upper, 0x1FBE, 0x1FBE, 0},
        {Direction::upper, 0x214E, 0x214E, 0}, {Direction::upper, 0x0258, 0x0258, 0x018E},
    };
    for (const RangeRow& row : rows) expectRange(row);
}

// Not simply the mirror of the upper rows: 0x10A0 to 0x10C5 lower to 0x10D0 to 0x10F5, while
// UpperExceptions requires those results to stay as they are when uppercased. A round trip through
// both directions therefore need not return the starting unit.
TEST(CaseTable, LowerExceptions) {
    const RangeRow rows[] = {
        {Direction::lower, 0x0130, 0x0130, 0}, {Direction::lower, 0x0189, 0x0189, 0},
        {Direction::lower, 0x019F, 0x019F, 0}, {Direction::lower, 0x01A6, 0x01A6, 0},
        {Direction::lower, 0x01F6, 0x01F8, 0}, {Direction::lower, 0x0218, 0x024E, 0},
        {Direction::lower, 0x03CF, 0x03D8, 0}, {Direction::lower, 0x03F4, 0x0400, 0},
        {Direction::lower, 0x040D, 0x040D, 0}, {Direction::lower, 0x048A, 0x048E, 0},
        {Direction::lower, 0x04C0, 0x04C0, 0}, {Direction::lower, 0x04C5, 0x04C5, 0},
        {Direction::lower, 0x04C9, 0x04C9, 0}, {Direction::lower, 0x04CD, 0x04CD, 0},
        {Direction::lower, 0x04EC, 0x04EC, 0}, {Direction::lower, 0x04F6, 0x04F6, 0},
        {Direction::lower, 0x04FA, 0x052E, 0}, {Direction::lower, 0x10C7, 0x10CD, 0},
        {Direction::lower, 0x1E9E, 0x1E9E, 0}, {Direction::lower, 0x1EFA, 0x1EFE, 0},
        {Direction::lower, 0x2126, 0x2132, 0}, {Direction::lower, 0x018E, 0x018E, 0x0258},
        {Direction::lower, 0x10A0, 0x10C5, 0x10D0},
    };
    for (const RangeRow& row : rows) expectRange(row);
}

// The neighbours of the exception ranges still map, so a range that the
// generator took one unit too wide shows here.
TEST(CaseTable, NeighboursOfExceptionsStillMap) {
    // For example, 0x044F lies just below the upper exception 0x0450, and 0x0401 just above the
    // lower range that ends at 0x0400. When an exception range changes, its neighbours here need
    // another look.
    const RangeRow rows[] = {
        {Direction::upper, 0x0217, 0x0217, 0x0216}, {Direction::upper, 0x0253, 0x0253, 0x0181},
        {Direction::upper, 0x0283, 0x0283, 0x01A9}, {Direction::upper, 0x03E3, 0x03E3, 0x03E2},
        {Direction::upper, 0x044F, 0x044F, 0x042F}, {Direction::upper, 0x0491, 0x0491, 0x0490},
        {Direction::upper, 0x04F9, 0x04F9, 0x04F8}, {Direction::upper, 0x0561, 0x0561, 0x0531},
        {Direction::upper, 0x1EF9, 0x1EF9, 0x1EF8}, {Direction::lower, 0x0216, 0x0216, 0x0217},
        {Direction::lower, 0x03DA, 0x03DA, 0x03DB}, {Direction::lower, 0x0401, 0x0401, 0x0451},
        {Direction::lower, 0x040E, 0x040E, 0x045E}, {Direction::lower, 0x0490, 0x0490, 0x0491},
        {Direction::lower, 0x04F8, 0x04F8, 0x04F9}, {Direction::lower, 0x0531, 0x0531, 0x0561},
        {Direction::lower, 0x1EF8, 0x1EF8, 0x1EF9},
        {Direction::lower, 0x03A3, 0x03A3, 0x03C3}, {Direction::lower, 0x03AB, 0x03AB, 0x03CB},
    };
    for (const RangeRow& row : rows) expectRange(row);
}

}  // namespace
}  // namespace zeljixo
