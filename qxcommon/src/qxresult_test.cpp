/*
 * Checks the listing of parse results by building them with ArgvBuilder, passing them to
 * logArgvResult and comparing what a RecordingLogger took down: codes, arguments, level and source
 * path. Most cases go through the fixture's list(), which logs a single set at debug level; the
 * others call the function directly to pass a null list or several sets. Expected lines are found
 * by index, so the order of set, option and value lines matters in nearly every case.
 */
#include "qxcommon/src/qxresult.h"

#include <gtest/gtest.h>

#include <array>

#include "qxcommon/src/testing/argv_builder.h"
#include "qxcommon/src/testing/recording_logger.h"

namespace zeljixo {
namespace {

using testing::ArgvBuilder;
using testing::LogArgument;
using testing::RecordingLogger;

// The top bit is set, so this id also shows that ids beyond the signed 32-bit range are matched.
constexpr std::uint32_t kMetaPass = 0x80000014;
constexpr std::uint32_t kGridPassword = 14;
// The order matters: a count of 1 masks kMetaPass and leaves kGridPassword in the open.
constexpr std::array<std::uint32_t, 2> kMasked{kMetaPass, kGridPassword};

// An argument holds a number or a text, told apart by the flag. The unused half keeps its empty
// value so that whole arguments can be compared.
LogArgument number(std::int64_t n) { return {n, {}, false}; }
LogArgument text(std::u16string t) { return {0, std::move(t), true}; }

class LogArgvResultTest : public ::testing::Test {
protected:
    // Lets the debug lines of list() through; the level test would otherwise be able to leave the
    // record empty.
    void SetUp() override { log.logger()->ownLevel = kLevelTrace; }

    // Wraps the set in the null-terminated list the function expects. The default count covers
    // both entries of kMasked.
    void list(QxArgvSet* set, std::int32_t maskedCount = 2) {
        QxArgvSet* sets[] = {set, nullptr};
        logArgvResult(sets, qx::kArgvSetLine, qx::kArgvOptionLine, maskedCount, kMasked.data(),
                      log.logger(), kLevelDebug);
    }

    RecordingLogger log;
};

TEST_F(LogArgvResultTest, NullListLogsNothing) {
    logArgvResult(nullptr, qx::kArgvSetLine, qx::kArgvOptionLine, 2, kMasked.data(), log.logger(),
                  kLevelDebug);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(LogArgvResultTest, ListsSetsOptionsAndValuesInOrder) {
    ArgvBuilder argv(u"ZELJIXO", 7);
    argv.add(u"GRIDWORK", 26, {u"/tmp/work"})
        .add(u"GRIDWAIT", 25)  // a flag: an option line and no value line
        .add(u"GRIDFILESIN", 3, {u"a.zel", u"b.dat"});
    list(argv.set());

    // One set, three options and three values make seven lines. The values follow their own
    // option, not the whole group of options.
    const std::vector<std::uint32_t> expectedCodes{
        qx::kArgvSetLine,   qx::kArgvOptionLine, qx::kArgvValueLine, qx::kArgvOptionLine,
        qx::kArgvOptionLine, qx::kArgvValueLine, qx::kArgvValueLine};
    EXPECT_EQ(log.codes(), expectedCodes);
    const auto& lines = log.lines();
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(lines.size(), expectedCodes.size());
    EXPECT_EQ(lines[0].arguments, (std::vector{number(7), text(u"ZELJIXO")}));
    EXPECT_EQ(lines[1].arguments, (std::vector{number(26), text(u"GRIDWORK")}));
    EXPECT_EQ(lines[2].arguments, (std::vector{number(1), text(u"/tmp/work")}));
    EXPECT_EQ(lines[3].arguments, (std::vector{number(25), text(u"GRIDWAIT")}));
    EXPECT_EQ(lines[5].arguments, (std::vector{number(1), text(u"a.zel")}));
    // Value numbers count within an option: GRIDFILESIN has 1 and 2, although GRIDWORK already had
    // a 1.
    EXPECT_EQ(lines[6].arguments, (std::vector{number(2), text(u"b.dat")}));
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, kLevelDebug);
        // The listing's lines carry the listing module's path, not the caller's.
        EXPECT_EQ(line.sourcePath, u"qxcommon/src/qxresult");
        EXPECT_FALSE(line.lineText.empty());
    }
}

TEST_F(LogArgvResultTest, SetWithoutOptionsGivesOneSetLine) {
    ArgvBuilder argv;
    list(argv.set());
    EXPECT_EQ(log.codes(), std::vector<std::uint32_t>{qx::kArgvSetLine});
}

TEST_F(LogArgvResultTest, EverySetOfTheListIsListed) {
    ArgvBuilder first(u"first", 1), second(u"second", 2);
    first.add(u"GRIDWORK", 26, {u"w"});
    QxArgvSet* sets[] = {first.set(), second.set(), nullptr};
    // A null id list is allowed along with a count of 0.
    logArgvResult(sets, qx::kArgvSetLine, qx::kArgvOptionLine, 0, nullptr, log.logger(),
                  kLevelDebug);
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[3].arguments, (std::vector{number(2), text(u"second")}));
}

TEST_F(LogArgvResultTest, MaskedIdsHideEveryValueButNotTheOptionName) {
    ArgvBuilder argv;
    argv.add(u"METAPASS", kMetaPass, {u"secret1"})
        .add(u"GRIDPASSWORD", kGridPassword, {u"secret2", u"secret3"})
        .add(u"GRIDUSER", 23, {u"joe"});
    list(argv.set());

    std::vector<std::u16string> values;
    for (const auto& line : log.lines()) {
        if (line.code == qx::kArgvValueLine) values.push_back(line.firstText());
        // Looks at the arguments of all lines, not just value lines, so a secret slipping into
        // another line fails too.
        for (const auto& argument : line.arguments)
            EXPECT_EQ(argument.text.find(u"secret"), std::u16string::npos);
    }
    EXPECT_EQ(values, (std::vector<std::u16string>{u"********", u"********", u"********", u"joe"}));
    EXPECT_EQ(log.lines()[3].arguments, (std::vector{number(kGridPassword), text(u"GRIDPASSWORD")}));
    EXPECT_EQ(log.lines()[5].arguments, (std::vector{number(2), text(u"********")}));
}

TEST_F(LogArgvResultTest, OnlyTheFirstCountMaskedIdsCount) {
    ArgvBuilder argv;
    argv.add(u"METAPASS", kMetaPass, {u"m"}).add(u"GRIDPASSWORD", kGridPassword, {u"g"});
    // kMasked still holds both ids; the count alone keeps the second from being used.
    list(argv.set(), 1);
    EXPECT_EQ(log.lines()[2].firstText(), u"********");
    EXPECT_EQ(log.lines()[4].firstText(), u"g");
}

TEST_F(LogArgvResultTest, NoMaskedIdsShowsEveryValue) {
    ArgvBuilder argv;
    argv.add(u"METAPASS", kMetaPass, {u"m"});
    // The id list is not null here, so it is the count of 0 that turns masking off.
    list(argv.set(), 0);
    EXPECT_EQ(log.lines()[2].firstText(), u"m");
}

// Names and values come from the command line; a line feed in one must not
// make a line of its own, an escape sequence must not reach the terminal.
TEST_F(LogArgvResultTest, NamesAndValuesShowTheirControlCharactersEscaped) {
    ArgvBuilder argv(u"ZELJIXO\n");
    argv.add(u"-bogus\u001B[2J", 0x7FFFFFFF).add(u"GRIDJOBNAME", 8, {u"a\nERROR: forged"});
    list(argv.set());
    // The bogus option has no value, so the lines are set, option, option, value; the line feeds
    // in the texts add none.
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[0].firstText(), u"ZELJIXO\\n");
    EXPECT_EQ(log.lines()[1].firstText(), u"-bogus\\x1B[2J");
    EXPECT_EQ(log.lines()[3].firstText(), u"a\\nERROR: forged");
}

TEST_F(LogArgvResultTest, LinesFailingTheLevelTestAreNotEvenFormatted) {
    // Info shuts out the debug lines that list() asks for.
    log.logger()->ownLevel = kLevelInfo;
    ArgvBuilder argv;
    argv.add(u"GRIDWORK", 26, {u"w"});
    list(argv.set());
    EXPECT_TRUE(log.lines().empty());
    // The level test comes before the formatting, so a listing that is switched off does no
    // formatting work.
    EXPECT_EQ(log.formatCalls, 0);
}

}  // namespace
}  // namespace zeljixo
