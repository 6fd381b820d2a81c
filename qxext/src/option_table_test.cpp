// The option table as the kernel's parser reads it: every entry checked the
// same way, then the entries whose form is unlike the others.
#include "qxext/src/option_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace zeljixo {
namespace {

std::u16string keywordOf(const OptionDef& entry) { return entry.keyword; }

TEST(OptionTable, EveryEntryIsWellFormed) {
    ASSERT_EQ(optionTable().size(), 30u);
    for (const OptionDef& entry : optionTable()) {
        const std::u16string keyword = keywordOf(entry);
        ASSERT_FALSE(keyword.empty());
        // keywordOf stops at the terminating zero, so this compares the stored length with one
        // counted independently: GRIDWORK must give 8, not 9.
        EXPECT_EQ(entry.keywordLength, keyword.size()) << entry.id;
        EXPECT_TRUE(entry.kind == kOptionTakesValue || entry.kind == kOptionFlag) << entry.id;
        EXPECT_EQ(entry.reserved[0] | entry.reserved[1] | entry.reserved[2], 0u) << entry.id;
        EXPECT_EQ(entry.id & kKernelOptionBit, 0u) << "bit 31 is the kernel's";
    }
}

TEST(OptionTable, KeywordsAreUniqueIgnoringCaseAndOnlyHelpSharesAnId) {
    std::set<std::u16string> keywords;
    std::map<std::uint32_t, int> uses;
    for (const OptionDef& entry : optionTable()) {
        std::u16string folded = keywordOf(entry);
        for (char16_t& unit : folded) {
            // Folding ASCII lower case to upper makes a pair such as help and HELP collide in the
            // set, where insert reports the duplicate by a false second.
            if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
        }
        EXPECT_TRUE(keywords.insert(folded).second);
        ++uses[entry.id];
    }
    for (const auto& [id, count] : uses) {
        // The map holds the number of entries per id: help, h and ? give the help id 3 uses, and
        // each other id found must have exactly 1.
        EXPECT_EQ(count, id == static_cast<std::uint32_t>(OptionId::help) ? 3 : 1) << id;
    }
    // The enum goes from gridKillJob = 11 straight to gridLRestartOk = 13. count looks the id up
    // without adding it, as operator[] would.
    EXPECT_EQ(uses.count(12), 0u) << "id 12 has no option";
}

// Positions are pinned as well as contents, so an entry inserted or moved in the table can shift
// the indexes expected here.
TEST(OptionTable, TheEntriesUnlikeTheOthers) {
    const auto at = [](std::size_t index) { return optionTable()[index]; };
    EXPECT_EQ(keywordOf(at(0)), u"GRIDAPPSERVER");
    EXPECT_EQ(keywordOf(at(6)), u"GRIDGETSTATUS");
    EXPECT_EQ(at(6).id, 2u) << "ids are not in table order";
    EXPECT_EQ(keywordOf(at(24)), u"GRIDWORK");
    EXPECT_EQ(keywordOf(at(23)), u"GRIDWORKREM") << "the longer keyword comes first";
    EXPECT_EQ(keywordOf(at(25)), u"help");
    EXPECT_EQ(keywordOf(at(26)), u"h");
    EXPECT_EQ(keywordOf(at(28)), u"?");
    EXPECT_EQ(keywordOf(at(29)), u"verbose");
    EXPECT_EQ(at(29).kind, kOptionFlag);
    EXPECT_EQ(at(5).kind, kOptionFlag) << "GRIDOPTERR";
}

}  // namespace
}  // namespace zeljixo
