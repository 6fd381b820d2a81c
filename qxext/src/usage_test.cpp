/*
 * Runs printUsage against a FakeRuntime whose message catalog each test fills, then compares what
 * the recording logger received. The catalog decides where the walk ends, and the count of message
 * calls shows how far it went. The fixture's record points into the runtime, so both live and die
 * together.
 */
#include <gtest/gtest.h>

#include <string>

#include "qxext/src/hosted_main.h"
#include "qxext/src/testing/fake_runtime.h"

namespace zeljixo {
namespace {

using testing::FakeRuntime;

class PrintUsageTest : public ::testing::Test {
protected:
    // Gives the texts consecutive numbers from the first usage line on, so a list has no gap
    // unless the test adds one.
    void lines(std::initializer_list<std::u16string> texts) {
        MessageCode code = kFirstUsageLine;
        for (const auto& text : texts) runtime.catalog[code++] = text;
    }
    // Also checks the level, format and source path of every line on the way.
    std::vector<std::u16string> logged() const {
        std::vector<std::u16string> result;
        for (const auto& line : runtime.log.lines()) {
            EXPECT_EQ(line.level, kLevelInfo);
            EXPECT_EQ(line.format, u"%s");
            EXPECT_EQ(line.sourcePath, u"qxext/src/zeljixo");
            result.push_back(line.firstText());
        }
        return result;
    }

    FakeRuntime runtime;
    // Declared after runtime, which has to exist when this initializer runs.
    RequestRecord record = runtime.startedRecord();
};

TEST_F(PrintUsageTest, OneCharacterLinesBecomeOneBlank) {
    lines({u".", u"Usage:", u"x", u".", u"  -GRIDWORK <dir>"});
    printUsage(&record);
    EXPECT_EQ(logged(), (std::vector<std::u16string>{u" ", u"Usage:", u" ", u" ", u"  -GRIDWORK <dir>"}));
}

TEST_F(PrintUsageTest, StopsAtTheFirstMissingNumberAndReturnsItsStatus) {
    lines({u"Usage:", u"second"});
    runtime.catalog[kFirstUsageLine + 3] = u"after the gap";
    EXPECT_EQ(printUsage(&record), qx::kMessageAbsent);
    EXPECT_EQ(logged(), (std::vector<std::u16string>{u"Usage:", u"second"}));
    // Two lines found and one number missing; the text after the gap is not asked for.
    EXPECT_EQ(runtime.messageTextCalls, 3);
}

TEST_F(PrintUsageTest, EmptyRunLogsNothing) {
    EXPECT_NE(printUsage(&record), 0u);
    EXPECT_TRUE(runtime.log.lines().empty());
}

// One text over the limit and one exactly at it: 300 units become 255, and 255 stay whole.
TEST_F(PrintUsageTest, LongLinesAreCutAt255Units) {
    const std::u16string longLine(300, u'w');
    lines({longLine, std::u16string(255, u'v'), u"end"});
    printUsage(&record);
    const auto result = logged();
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0], std::u16string(255, u'w'));
    EXPECT_EQ(result[1], std::u16string(255, u'v'));
    EXPECT_EQ(result[2], u"end");
}

TEST_F(PrintUsageTest, AboveInfoNothingIsLoggedButEveryLineIsWalked) {
    runtime.log.logger()->ownLevel = kLevelWarn;
    lines({u"a", u"b", u"c"});
    printUsage(&record);
    EXPECT_TRUE(runtime.log.lines().empty());
    EXPECT_EQ(runtime.log.formatCalls, 0);
    // Three lines and the missing number after them.
    EXPECT_EQ(runtime.messageTextCalls, 4);
}

// Numbers 26 to 133 are 108 lines. Number 134 is absent and ends the walk, so 135 is not reached,
// and 25 lies before its start.
TEST_F(PrintUsageTest, TheEnglishCatalogsLinesAreWalkedFromTheFirstUsageNumber) {
    for (std::uint32_t number = 26; number <= 133; ++number)
        runtime.catalog[qx::frontMessage(number)] = u"line";
    runtime.catalog[qx::frontMessage(25)] = u"not usage";
    runtime.catalog[qx::frontMessage(135)] = u"not reached";
    printUsage(&record);
    EXPECT_EQ(logged().size(), 108u);
}

}  // namespace
}  // namespace zeljixo
