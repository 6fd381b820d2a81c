// The logging system: levels, configuration, appenders, the value map and
// the flushing of recorded statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/kernel/config_file.h"
#include "runtime/kernel/logging/logging_system.h"
#include "runtime/kernel/logging/logging_test_support.h"

namespace qxrt {
namespace {

using testing::kBuiltInConfiguration;
using testing::LoggingTest;

// The program's level test (its logging convention), made as the program makes it.
bool passesLevelTest(QxLogger* logger, std::int32_t level) {
    // Zero in either field means that no level is set there, so the own level goes first and the
    // inherited one counts only when it is 0. With own 7 and inherited 2 the level has to reach 7.
    // Only when both are 0 is the logger asked through isEnabledFor, which then decides by INFO.
    const std::int32_t set = logger->ownLevel != 0 ? logger->ownLevel : logger->inheritedLevel;
    if (set != 0) return set <= level;
    return logger->ops->isEnabledFor(logger, level) != 0;
}

// The lowest level that passes the level test, 8 when none does.
std::int32_t lowestPassingLevel(QxLogger* logger) {
    // Goes up from TRACE and stops at the first level that passes, so the result can be compared
    // directly with the effective level of the logger.
    for (std::int32_t level = kLevelTrace; level <= kLevelFatal; ++level) {
        if (passesLevelTest(logger, level)) {
            // The lowest passing level describes the logger only if nothing above it fails, so the
            // rest up to FATAL is tried too: for 5 that is 5, 6 and 7. A failure is recorded
            // without ending the function, and the level is still returned.
            for (std::int32_t above = level; above <= kLevelFatal; ++above)
                EXPECT_TRUE(passesLevelTest(logger, above)) << "level " << above << " is above a passing one";
            return level;
        }
    }
    // One above FATAL (7), so the result cannot be mistaken for a level.
    return 8;
}

// --- levels -----------------------------------------------------------------

struct LevelCase {
    // They are applied in this order, from the root down, after App.Grid has been made.
    std::int32_t root, app, grid;  // levels set with setLevel; 0 = none
    // The first two are the fields of App.Grid as they stand, not the effective level. In the last
    // case inherited stays 2 although the own level 7 decides; lowestPassing is the column that
    // shows the decision.
    std::int32_t own, inherited, lowestPassing;
};

// Shown in the names of the test cases.
void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << "root " << c.root << ", App " << c.app << ", App.Grid " << c.grid;
}

class LoggingLevels : public LoggingTest, public ::testing::WithParamInterface<LevelCase> {};

// Checks the two fields and the decision made from them separately, because callers read the
// fields themselves and a wrong field could hide behind a right answer of isEnabledFor.
TEST_P(LoggingLevels, OwnInheritedAndTheLevelTest) {
    const LevelCase& c = GetParam();
    QxLogger* grid = logger(u"App.Grid");  // made before any level is set
    const std::pair<std::u16string_view, std::int32_t> settings[] = {{u"", c.root}, {u"App", c.app}, {u"App.Grid", c.grid}};
    for (const auto& [name, level] : settings) {
        // A level of 0 skips the lookup as well as setLevel. With root 6 and the others 0, the
        // test never asks for "App" by name, and App.Grid must still inherit 6 from the root.
        if (level != 0) {
            QxLogger* target = logger(name);
            target->ops->setLevel(target, level);
        }
    }
    EXPECT_EQ(grid->ownLevel, c.own);
    EXPECT_EQ(grid->inheritedLevel, c.inherited);
    EXPECT_EQ(lowestPassingLevel(grid), c.lowestPassing);
}

INSTANTIATE_TEST_SUITE_P(Levels, LoggingLevels,
                         ::testing::Values(LevelCase{0, 0, 0, 0, 0, kDefaultLogLevel},  // both 0: isEnabledFor, INFO
                                           LevelCase{0, 0, 3, 3, 0, 3},                 // own level
                                           LevelCase{0, 5, 0, 0, 5, 5},                 // from the parent
                                           LevelCase{6, 0, 0, 0, 6, 6},                 // from the root
                                           LevelCase{6, 2, 0, 0, 2, 2},                 // the nearest ancestor wins
                                           LevelCase{6, 2, 7, 7, 2, 7}));               // the own level wins

// The same logger is asked at three stages: with no level set, with one set two steps up, and with
// one of its own. App.Grid in between has no level and has to be passed over.
TEST_F(LoggingTest, IsEnabledForDecidesByTheNearestLevelOnTheWayToTheRoot) {
    QxLogger* sub = logger(u"App.Grid.Sub");
    // Nothing is set on the way to the root, so INFO (4) decides: 3 is refused and 4 passes. The
    // answer is compared with exactly 0 and 1, not just with zero and non-zero.
    EXPECT_EQ(sub->ops->isEnabledFor(sub, 3), 0);
    EXPECT_EQ(sub->ops->isEnabledFor(sub, 4), 1);
    QxLogger* app = logger(u"App");
    app->ops->setLevel(app, 6);
    EXPECT_EQ(sub->ops->isEnabledFor(sub, 5), 0);
    EXPECT_EQ(sub->ops->isEnabledFor(sub, 6), 1);
    // The own level 2 now beats App's 6, although it is the more permissive of the two.
    sub->ops->setLevel(sub, 2);
    EXPECT_EQ(sub->ops->isEnabledFor(sub, 2), 1);
}

// The loggers are asked for from the deepest name upward, so the result must not depend on a
// parent being requested before its child.
TEST_F(LoggingTest, SetLevelOfAParentUpdatesEveryDescendant) {
    QxLogger* sub = logger(u"App.Grid.Sub");
    QxLogger* grid = logger(u"App.Grid");
    QxLogger* app = logger(u"App");
    QxLogger* root = logger(u"");

    app->ops->setLevel(app, 3);
    EXPECT_EQ(grid->inheritedLevel, 3);
    EXPECT_EQ(sub->inheritedLevel, 3);

    // An own level changes what the descendants inherit, not what the logger itself inherits:
    // App.Grid keeps App's 3 in inheritedLevel, while App.Grid.Sub goes from 3 to 5.
    grid->ops->setLevel(grid, 5);
    EXPECT_EQ(grid->ownLevel, 5);
    EXPECT_EQ(grid->inheritedLevel, 3);
    EXPECT_EQ(sub->inheritedLevel, 5);

    grid->ops->setLevel(grid, 0);  // unset again: the grandparent shows through
    EXPECT_EQ(sub->inheritedLevel, 3);

    root->ops->setLevel(root, 6);
    EXPECT_EQ(app->inheritedLevel, 6);
    EXPECT_EQ(sub->inheritedLevel, 3) << "App's own level is nearer";

    // No setLevel follows that could bring this logger up to date, so its inheritedLevel has to be
    // worked out when it is made. App.Grid is unset again, and the nearest level is App's 3, not
    // the root's 6.
    QxLogger* later = logger(u"App.Grid.Later");  // made after the levels were set
    EXPECT_EQ(later->inheritedLevel, 3);
    EXPECT_EQ(logger(u"App.Grid.Sub"), sub) << "a name gives the same logger every time";
}

TEST_F(LoggingTest, AConfigurationSetsLevelsAndKeepsTheOnesItDoesNotName) {
    QxLogger* grid = logger(u"App.Grid");
    QxLogger* audit = logger(u"Audit.Authentication.Metadata");
    grid->ownLevel = 4;  // as the program does, directly, when the level is not set
    ASSERT_EQ(configure(kBuiltInConfiguration), 0u);
    // The two fields hold 4 for different reasons. The own level is the value written directly
    // above, which the configuration leaves alone because it does not name App.Grid; the inherited
    // one comes from the root's INFO in the configuration.
    EXPECT_EQ(grid->ownLevel, 4);
    EXPECT_EQ(grid->inheritedLevel, 4);
    // Inherited from Audit.Authentication, which the configuration sets to WARN (5); the root's 4
    // is farther away.
    EXPECT_EQ(audit->inheritedLevel, 5);
    EXPECT_EQ(logger(u"")->ownLevel, 4);
}

// --- what reaches the console -----------------------------------------------

struct BuiltInCase {
    std::int32_t level;
    // All that may reach the console for one message, with prefix and line end. A second copy
    // through the other appender would therefore fail the comparison too.
    std::string line;
};

void PrintTo(const BuiltInCase& c, std::ostream* out) { *out << "level " << c.level; }

class BuiltInConfiguration : public LoggingTest, public ::testing::WithParamInterface<BuiltInCase> {};

// Information lines bare through cons1, every other level through cons2 with
// its name right-aligned in six places.
TEST_P(BuiltInConfiguration, ShowsInformationBareAndTheRestWithTheirLevel) {
    ASSERT_EQ(configure(kBuiltInConfiguration), 0u);
    QxLogger* grid = logger(u"App.Grid");
    // The root's level is INFO here, yet the TRACE and DEBUG cases expect a line: logMessage
    // writes what it is handed, and the level test belongs to the caller. The filters of cons1 and
    // cons2 only choose which of the two shows the line.
    log(grid, GetParam().level, u"Grid job 4711 상태 done.");
    EXPECT_EQ(out.take(), GetParam().line);
    EXPECT_EQ(err.text, "");
}

INSTANTIATE_TEST_SUITE_P(Levels, BuiltInConfiguration,
                         ::testing::Values(BuiltInCase{2, " TRACE:Grid job 4711 상태 done.\n"},
                                           BuiltInCase{3, " DEBUG:Grid job 4711 상태 done.\n"},
                                           BuiltInCase{4, "Grid job 4711 상태 done.\n"},
                                           BuiltInCase{5, "  WARN:Grid job 4711 상태 done.\n"},
                                           BuiltInCase{6, " ERROR:Grid job 4711 상태 done.\n"},
                                           BuiltInCase{7, " FATAL:Grid job 4711 상태 done.\n"}));

// Uses a source object directly, so that both the way the system reads it and the change of
// isConfigured from 0 to 1 can be seen.
TEST_F(LoggingTest, TheBuiltInConfigurationIsTakenThroughTheSourceRoutines) {
    EXPECT_EQ(system->isConfigured(system), 0);
    testing::TextConfigSource source(kBuiltInConfiguration);
    EXPECT_EQ(system->configure(system, &source), 0u);
    EXPECT_EQ(source.opened, 1);
    EXPECT_EQ(system->isConfigured(system), 1);
    QxLogger* audit = logger(u"Audit.Authentication");
    // The WARN level comes from the configuration itself, so an INFO message (4) fails the
    // caller's test and is never handed to logMessage.
    EXPECT_EQ(audit->ownLevel, 5);
    EXPECT_FALSE(passesLevelTest(audit, 4)) << "metadata connection messages are kept out";
}

// Audit.Authentication and the root both name cons1 and cons2: the line still
// shows once.
TEST_F(LoggingTest, AnAppenderNamedByALoggerAndItsAncestorWritesOnce) {
    ASSERT_EQ(configure(kBuiltInConfiguration), 0u);
    // Both the logger and the root lead to cons2 for a WARN line. If appenders were not counted
    // once per message, the line would show twice.
    log(logger(u"Audit.Authentication"), 5, u"The connection was refused.");
    EXPECT_EQ(out.text, "  WARN:The connection was refused.\n");
    // The text and its line end leave in a single write, so this count would also fail if the line
    // end were written separately.
    EXPECT_EQ(out.writes, 1);
}

TEST_F(LoggingTest, AppendersOfAncestorsAddUpAsInLog4j) {
    // Each pattern starts with the name of its appender, so the output shows which appender wrote
    // a line and in which order.
    ASSERT_EQ(configure("<configuration>"
                        "<appender name='all' class='ConsoleAppender'><layout><param name='ConversionPattern' value='all:%c:%m'/></layout></appender>"
                        "<appender name='app' class='ConsoleAppender'><layout><param name='ConversionPattern' value='app:%c:%m'/></layout></appender>"
                        "<logger name='App'><appender-ref ref='app'/></logger>"
                        "<root><appender-ref ref='all'/></root></configuration>"),
              0u);
    // App.Grid names no appender itself, so the line goes through App's and then the root's, the
    // nearest logger first. %c shows the logger that was called, not the one that names the
    // appender.
    log(logger(u"App.Grid"), 4, u"one");
    log(logger(u"Other"), 4, u"two");
    // The root logger has the empty name, and %c shows it as "root".
    log(logger(u""), 4, u"three");
    EXPECT_EQ(out.text, "app:App.Grid:one\nall:App.Grid:one\nall:Other:two\nall:root:three\n");
}

TEST_F(LoggingTest, BeforeAnyConfigurationInformationAndAboveAreWrittenBare) {
    QxLogger* grid = logger(u"App.Grid");
    // The levels run from 2 to 7, and each message carries its own digit. The lines for 2 and 3
    // are dropped by the unconfigured output itself; a configured system would write them when
    // handed to logMessage.
    for (std::int32_t level = kLevelTrace; level <= kLevelFatal; ++level)
        log(grid, level, u"level " + std::u16string(1, static_cast<char16_t>(u'0' + level)));
    EXPECT_EQ(out.text, "level 4\nlevel 5\nlevel 6\nlevel 7\n");
    // Writing lines does not count as configuring: the state changes only when a configuration has
    // been applied.
    EXPECT_EQ(system->isConfigured(system), 0);
}

std::string patternConfiguration(const std::string& pattern) {
    // The pattern goes unescaped into an attribute in single quotes, so it must not hold an
    // apostrophe, an ampersand or a less-than sign. There is no level element, which leaves the
    // levels as they are.
    return "<configuration><appender name='a' class='ConsoleAppender'><layout>"
           "<param name='ConversionPattern' value='" + pattern + "'/></layout></appender>"
           "<root><appender-ref ref='a'/></root></configuration>";
}

// A layout text that does not end with a line end gets one; one that does
// gets no second.
TEST_F(LoggingTest, EachLineGoesOutAtOnceAndEndsWithALineEnd) {
    ASSERT_EQ(configure(patternConfiguration("%m%n")), 0u);
    QxLogger* grid = logger(u"App.Grid");
    log(grid, 4, u"first");
    EXPECT_EQ(out.take(), "first\n") << "written before the next line is made";

    // The new appender has the same name and takes the place of the earlier one. If both stayed,
    // "second" would show twice.
    ASSERT_EQ(configure(patternConfiguration("%m")), 0u);
    log(grid, 4, u"second");
    // A line end inside a message cannot start a line of its own: it shows escaped.
    log(grid, 4, u"usage text\nof one line\n");
    // An empty message is still a message and gives an empty line, unlike a call with no message
    // at all.
    log(grid, 4, u"");
    // In the message of two lines the inner line end is shown as a backslash and an n, while the
    // one at its end serves as the end of the line and is not doubled.
    EXPECT_EQ(out.text, "second\nusage text\\nof one line\n\n");
    // One write for each of the four messages. "first" is counted as well, because take() empties
    // the text and leaves the count.
    EXPECT_EQ(out.writes, 4);
}

// --- messages ---------------------------------------------------------------

TEST_F(LoggingTest, MessagesByCodeAndByTextAreWrittenAndFreed) {
    ASSERT_EQ(configure(kBuiltInConfiguration), 0u);
    QxLogger* grid = logger(u"App.Grid");
    const char16_t* argument = u" with its argument";
    // logMessage consumes the message it is given, so a message must not be used again after the
    // call and each call below needs a new one.
    QxLogMessage* byCode = callFormatByCode(grid, testing::kCodeWithArgument, argument);
    ASSERT_NE(byCode, nullptr);
    // The last two parameters are the text message and the message by code, in that order; either
    // may be null.
    grid->ops->logMessage(grid, 4, 0, 0, 0, u"42", u"qxext/src/qxejixo", kLogMessageKind, nullptr, byCode);
    EXPECT_EQ(out.take(), "code 0x82FFD81E with its argument\n");

    // Both given: the text message is written, and both are freed.
    QxLogMessage* text = callFormatText(grid, u"from text", 9);
    // 0x82FFD801 is above the largest 32-bit signed value, 0x7FFFFFFF, so the cast is needed to
    // pass the same bits as a negative number.
    QxLogMessage* code = callFormatByCode(grid, static_cast<std::int32_t>(0x82FFD801u));
    grid->ops->logMessage(grid, 6, 0, 0, 0, u"43", u"qxext/src/qxejixo", kLogMessageKind, text, code);
    EXPECT_EQ(out.take(), " ERROR:from text\n");

    // With both messages null the call still succeeds with 0 and writes nothing.
    EXPECT_EQ(grid->ops->logMessage(grid, 6, 0, 0, 0, u"44", u"qxext/src/qxejixo", kLogMessageKind, nullptr, nullptr), 0u);
    EXPECT_EQ(out.text, "") << "no message, no line";
}

TEST_F(LoggingTest, FormatTextUsesOnlyTheGivenLength) {
    ASSERT_EQ(configure(kBuiltInConfiguration), 0u);
    QxLogger* grid = logger(u"App.Grid");
    // The text is longer than the given length of 6, which covers "Usage:" and nothing after it.
    // The message can be made inside the call because logMessage frees it.
    grid->ops->logMessage(grid, 4, 0, 0, 0, u"1", u"qxext/src/zeljixo", kLogMessageKind,
                          callFormatText(grid, u"Usage: and more", 6), nullptr);
    EXPECT_EQ(out.text, "Usage:\n");
}

// --- the value map ----------------------------------------------------------

TEST_F(LoggingTest, TheValueMapShowsThroughPercentX) {
    ASSERT_EQ(configure(patternConfiguration("[%X{App.Grid.JobID}] %m")), 0u);
    // The second argument selects the map: 1 gives one, and 2 gives null instead of an error.
    EXPECT_EQ(system->getValueMap(system, 2), nullptr);
    QxLogValueMap* map = system->getValueMap(system, 1);
    ASSERT_NE(map, nullptr);
    QxLogger* grid = logger(u"App.Grid");

    // The caller reuses its buffers as soon as putValue returns.
    std::u16string key = u"App.Grid.JobID";
    std::u16string value = u"4711";
    // Lengths are passed explicitly and count characters: "App.Grid.JobID" has 14 and "4711" has
    // 4.
    EXPECT_EQ(map->ops->putValue(map, 0, key.data(), 14, value.data(), 4), 0u);
    // The new contents are as long as the old ones, so the strings can reuse their storage. A map
    // that had kept the pointers would now hold a key of X characters and the value 9999, and the
    // line below would not show 4711.
    key.assign(u"XXXXXXXXXXXXXX");
    value.assign(u"9999");
    log(grid, 4, u"state");
    EXPECT_EQ(out.take(), "[4711] state\n");

    // Both texts run on past their lengths. The first 14 characters of the key are again
    // "App.Grid.JobID", so this replaces the value already there, and the first four of the value
    // are "4712".
    EXPECT_EQ(map->ops->putValue(map, 0, u"App.Grid.JobIDs", 14, u"4712 and more", 4), 0u);
    log(grid, 4, u"replaced");
    EXPECT_EQ(out.take(), "[4712] replaced\n");

    // Without a value %X gives nothing, so only the brackets of the pattern remain.
    EXPECT_EQ(map->ops->removeValue(map, u"App.Grid.JobID", 14), 0u);
    log(grid, 4, u"removed");
    EXPECT_EQ(out.take(), "[] removed\n");
    EXPECT_EQ(map->ops->removeValue(map, u"App.Grid.JobID", 14), 0u) << "removing what is absent is no failure";
}

// A job list puts and removes the same keys job after job: the values of one
// job must never show on another's line.
TEST_F(LoggingTest, TheValueMapHoldsEachRoundsValuesOnly) {
    ASSERT_EQ(configure(patternConfiguration("[%X{App.Grid.JobID}|%X{App.Grid.JobRC}|%X{App.Grid.Other}] %m")), 0u);
    QxLogValueMap* map = system->getValueMap(system, 1);
    QxLogger* grid = logger(u"App.Grid");
    // Each key has 14 characters, nine for "App.Grid." and five for the rest, which is the length
    // passed below. Only the text tells them apart, not the length.
    const std::u16string id = u"App.Grid.JobID", rc = u"App.Grid.JobRC", other = u"App.Grid.Other";
    // The code of J22 is empty and is put with length 0. It has to show as empty and not as the
    // "0" of the job before it.
    const std::pair<std::u16string, std::u16string> jobs[] = {{u"J1", u"0"}, {u"J22", u""}, {u"J333", u"137"}};
    for (const auto& [jobId, code] : jobs) {
        map->ops->putValue(map, 0, id.data(), 14, jobId.data(), static_cast<std::int64_t>(jobId.size()));
        map->ops->putValue(map, 0, rc.data(), 14, code.data(), static_cast<std::int64_t>(code.size()));
        log(grid, 4, u"line");
        map->ops->removeValue(map, id.data(), 14);
        map->ops->removeValue(map, rc.data(), 14);
        // Both keys are gone at this point, so each "between" line must show three empty fields.
        log(grid, 4, u"between");
    }
    // A key of another length, put after the removals, takes none of their values.
    map->ops->putValue(map, 0, other.data(), 14, u"x", 1);
    log(grid, 4, u"other");
    EXPECT_EQ(out.take(),
              "[J1|0|] line\n[||] between\n[J22||] line\n[||] between\n[J333|137|] line\n[||] between\n[||x] other\n");
}

// --- flushMessages ----------------------------------------------------------

TEST_F(LoggingTest, FlushMessagesWritesTheRecordsBySeverityAndEmptiesThem) {
    ASSERT_EQ(configure(kBuiltInConfiguration), 0u);
    // An invented address that serves only as the key into the recorded statuses. It must never be
    // dereferenced.
    QxContext* context = reinterpret_cast<QxContext*>(0x1000);
    // Each record holds severity, code and text. Severities 4 and 5 both become ERROR, 3 becomes
    // WARN, and 1 becomes INFO and so shows bare. The lines come out in the order of the records.
    recorded[context] = {{4, 0x807FC1A0, u"Module qxegrid was not found."},
                         {5, 0x807FC1A1, u"Worse still."},
                         {3, 0x803FC0B0, u"A warning."},
                         {1, 0, u"A note."}};
    EXPECT_EQ(system->flushMessages(system, context, u"App.Grid", 8), 0u);
    EXPECT_EQ(out.take(), " ERROR:Module qxegrid was not found.\n ERROR:Worse still.\n  WARN:A warning.\nA note.\n");
    EXPECT_EQ(system->flushMessages(system, context, u"App.Grid", 8), 0u);
    EXPECT_EQ(out.text, "") << "the records were taken";
    // A null context is accepted as having nothing to flush and also gives 0.
    EXPECT_EQ(system->flushMessages(system, nullptr, u"App.Grid", 8), 0u);
}

TEST_F(LoggingTest, FlushMessagesKeepsToTheLoggersLevel) {
    ASSERT_EQ(configure(kBuiltInConfiguration), 0u);
    QxLogger* grid = logger(u"App.Grid");
    // flushMessages makes the level test itself, unlike logMessage. With the logger at ERROR (6),
    // the record of severity 3 becomes WARN (5) and is dropped, while the one of severity 4 is
    // written.
    grid->ops->setLevel(grid, kLevelError);
    QxContext* context = reinterpret_cast<QxContext*>(0x2000);
    recorded[context] = {{4, 1, u"shown"}, {3, 2, u"below the level"}};
    EXPECT_EQ(system->flushMessages(system, context, u"App.Grid", 8), 0u);
    EXPECT_EQ(out.text, " ERROR:shown\n");
}

// --- configurations that cannot be used -------------------------------------

struct RejectedCase {
    // Becomes part of the test's name through the function at the end of the instantiation, so it
    // must be unique and made of letters, digits and underscores only.
    const char* label;
    std::string xml;
    // Without the common beginning of the report and its line end, which the test adds.
    std::string reason;
};

void PrintTo(const RejectedCase& c, std::ostream* out) { *out << c.label; }

class RejectedConfiguration : public LoggingTest, public ::testing::WithParamInterface<RejectedCase> {};

std::string consoleConfiguration(const std::string& appender, const std::string& rest = "") {
    // The root always refers to an appender "a", so the first argument has to define it, or the
    // reference becomes a second reason for refusal. The other argument is placed between that
    // appender and the root.
    return "<configuration>" + appender + rest + "<root><appender-ref ref='a'/></root></configuration>";
}

TEST_P(RejectedConfiguration, IsReportedOnceAndTheLoggingStaysAsItWas) {
    // A working configuration comes first, so that there is something the refused one could
    // damage.
    ASSERT_EQ(configure(kBuiltInConfiguration), 0u);
    EXPECT_EQ(configure(GetParam().xml), kLogConfigRejected);
    EXPECT_EQ(err.writes, 1);
    EXPECT_EQ(std::count(err.text.begin(), err.text.end(), '\n'), 1);
    EXPECT_EQ(err.text, "qxmk: logging configuration ignored: " + GetParam().reason + "\n");
    EXPECT_EQ(system->isConfigured(system), 1);
    QxLogger* grid = logger(u"App.Grid");
    // One line for each appender of the earlier configuration: WARN with its name through cons2,
    // INFO bare through cons1. Losing either of them, or its pattern, would show here.
    log(grid, 5, u"still");
    log(grid, 4, u"the same");
    EXPECT_EQ(out.text, "  WARN:still\nthe same\n");
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, RejectedConfiguration,
    ::testing::Values(
        RejectedCase{"not_well_formed", "<configuration>\n<root>\n<level value='INFO'>\n</root>", "mismatched tag at line 4"},
        RejectedCase{"unknown_appender_class", "<configuration>\n<appender name='a' class='SyslogAppender'/></configuration>",
                     "the appender \"a\" at line 2 has the unknown class \"SyslogAppender\""},
        RejectedCase{"appender_ref_to_nothing",
                     "<configuration><logger name='App'>\n<appender-ref ref='cons9'/></logger></configuration>",
                     "the logger \"App\" refers to the appender \"cons9\" at line 2, which is not defined"},
        RejectedCase{"root_ref_to_nothing", "<configuration><root><appender-ref ref='x'/></root></configuration>",
                     "the root logger refers to the appender \"x\" at line 1, which is not defined"},
        RejectedCase{"unknown_level", "<configuration><root><level value='Verbose'/></root></configuration>",
                     "the level \"Verbose\" at line 1 is not one of TRACE, DEBUG, INFO, WARN, ERROR, FATAL"},
        RejectedCase{"unknown_filter",
                     consoleConfiguration("<appender name='a' class='ConsoleAppender'><filter class='StringMatchFilter'/></appender>"),
                     "the appender \"a\" has a filter of the unknown class \"StringMatchFilter\" at line 1"},
        RejectedCase{"filter_level",
                     consoleConfiguration("<appender name='a' class='ConsoleAppender'><filter class='LevelRangeFilter'>"
                                          "<param name='LevelMin' value='Loud'/></filter></appender>"),
                     "the LevelMin \"Loud\" at line 1 is not one of TRACE, DEBUG, INFO, WARN, ERROR, FATAL"},
        RejectedCase{"match_without_level",
                     consoleConfiguration("<appender name='a' class='ConsoleAppender'><filter class='LevelMatchFilter'/></appender>"),
                     "the LevelMatchFilter at line 1 has no LevelToMatch"},
        RejectedCase{"bad_boolean",
                     consoleConfiguration("<appender name='a' class='ConsoleAppender'><filter class='LevelMatchFilter'>"
                                          "<param name='LevelToMatch' value='INFO'/><param name='AcceptOnMatch' value='yes'/>"
                                          "</filter></appender>"),
                     "the AcceptOnMatch \"yes\" at line 1 is neither true nor false"},
        RejectedCase{"bad_pattern",
                     consoleConfiguration("<appender name='a' class='ConsoleAppender'><layout>"
                                          "<param name='ConversionPattern' value='%-6p %t %m'/></layout></appender>"),
                     "the appender \"a\" at line 1: the pattern \"%-6p %t %m\" has the unknown conversion \"%t\""},
        RejectedCase{"unknown_layout",
                     consoleConfiguration("<appender name='a' class='ConsoleAppender'><layout class='XMLLayout'/></appender>"),
                     "the appender \"a\" at line 1 has the unknown layout class \"XMLLayout\""},
        RejectedCase{"file_without_name", consoleConfiguration("<appender name='a' class='FileAppender'/>"),
                     "the FileAppender \"a\" at line 1 has no FileName"},
        RejectedCase{"appender_twice",
                     consoleConfiguration("<appender name='a' class='ConsoleAppender'/>",
                                          "<appender name='a' class='ConsoleAppender'/>"),
                     "the appender \"a\" at line 1 is defined twice"},
        RejectedCase{"file_cannot_open",
                     consoleConfiguration("<appender name='a' class='FileAppender'>"
                                          "<param name='FileName' value='/nonexistent-dir/x.log'/></appender>"),
                     "the log file \"/nonexistent-dir/x.log\" cannot be opened: No such file or directory"},
        // A name from the file cannot forge a line of its own.
        RejectedCase{"control_characters_shown_escaped",
                     "<configuration><root><appender-ref ref='x&#10;qxmk: forged&#155;[2J'/></root></configuration>",
                     "the root logger refers to the appender \"x\\nqxmk: forged\\x9B[2J\" at line 1, which is not "
                     "defined"}),
    [](const auto& info) { return std::string(info.param.label); });

// LevelMin and LevelMax bound the levels a LevelRangeFilter takes; outside
// them it denies, within them it accepts (AcceptOnMatch true) or leaves the
// line to the next filter.
TEST_F(LoggingTest, ALevelRangeFilterTakesOnlyTheLevelsWithinItsBounds) {
    // The first argument fills the range filter, and the second adds further filters behind it,
    // which see only the lines the range filter neither accepts nor denies. The layout shows just
    // the level's name.
    const auto configuration = [](const std::string& params, const std::string& after = "") {
        return "<configuration><appender name='a' class='ConsoleAppender'>"
               "<layout><param name='ConversionPattern' value='%p'/></layout>"
               "<filter class='LevelRangeFilter'>" + params + "</filter>" + after +
               "</appender><root><level value='TRACE'/><appender-ref ref='a'/></root></configuration>";
    };
    // DEBUG to WARN lets 3, 4 and 5 through; a missing bound leaves that side open. The last two
    // cases differ in AcceptOnMatch: with false an INFO line goes on to the DenyAllFilter and is
    // lost, with true it is accepted before that filter is reached.
    const struct {
        std::string xml;
        std::string shown;
    } cases[] = {
        {configuration("<param name='LevelMin' value='DEBUG'/><param name='LevelMax' value='WARN'/>"
                       "<param name='AcceptOnMatch' value='true'/>"),
         "DEBUG\nINFO\nWARN\n"},
        {configuration("<param name='LevelMin' value='ERROR'/>"), "ERROR\nFATAL\n"},
        {configuration("<param name='LevelMax' value='DEBUG'/>"), "TRACE\nDEBUG\n"},
        {configuration("<param name='LevelMin' value='INFO'/><param name='LevelMax' value='INFO'/>"
                       "<param name='AcceptOnMatch' value='false'/>",
                       "<filter class='DenyAllFilter'/>"),
         ""},
        {configuration("<param name='LevelMin' value='INFO'/><param name='LevelMax' value='WARN'/>"
                       "<param name='AcceptOnMatch' value='true'/>",
                       "<filter class='DenyAllFilter'/>"),
         "INFO\nWARN\n"},
    };
    for (const auto& c : cases) {
        // The cases share one system, so each configuration has to replace the appender of the one
        // before. When one is refused, the reason from standard error goes into the failure
        // message.
        ASSERT_EQ(configure(c.xml), 0u) << err.take();
        QxLogger* grid = logger(u"App.Grid");
        for (std::int32_t level = 2; level <= 7; ++level) log(grid, level, u"x");
        EXPECT_EQ(out.take(), c.shown) << c.xml;
    }
}

TEST_F(LoggingTest, ARejectedFirstConfigurationLeavesTheUnconfiguredLogging) {
    // The text has both an unknown level and a missing end tag, and still only one report may be
    // written.
    EXPECT_EQ(configure("<configuration><root><level value='x'/></root>"), kLogConfigRejected);
    EXPECT_EQ(err.writes, 1);
    EXPECT_EQ(system->isConfigured(system), 0);
    QxLogger* grid = logger(u"App.Grid");
    // Refusal must leave the unconfigured output in place, which itself drops everything below
    // INFO.
    log(grid, 3, u"hidden");
    log(grid, 5, u"bare");
    EXPECT_EQ(out.text, "bare\n");
}

TEST_F(LoggingTest, ASourceThatDescribesAnotherKindIsRejected) {
    // The text is the one that other tests configure successfully, so the kind 61 alone causes the
    // refusal.
    testing::TextConfigSource source(kBuiltInConfiguration, 61);
    EXPECT_EQ(system->configure(system, &source), kLogConfigRejected);
    EXPECT_EQ(err.text, "qxmk: logging configuration ignored: the configuration source holds a configuration of "
                        "kind 61, not XML (62)\n");
    EXPECT_EQ(system->isConfigured(system), 0);
}

// --- files ------------------------------------------------------------------

class LoggingFileTest : public LoggingTest {
protected:
    LoggingFileTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qxmk-log-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable string. The
        // directory it makes has a unique name, and tests running at the same time do not share
        // files.
        directory_ = mkdtemp(pattern.data());
        path_ = directory_ / "run.log";
    }
    // Removes directory_ and never path_, so a test may point path_ at a device. This runs before
    // the destructor of LoggingTest; on POSIX systems a file can be removed even while it is open.
    ~LoggingFileTest() override { std::filesystem::remove_all(directory_); }

    // Reads the bytes unchanged. A file that cannot be opened gives an empty text, the same as an
    // empty file.
    static std::string contentOf(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The argument is a whole param element, or an empty text to leave Append at its default.
    // path_ is read at the time of the call, so a test that changes it has to do so first.
    std::string fileConfiguration(const char* append) {
        return "<configuration><appender name='f' class='FileAppender'><param name='FileName' value='" +
               path_.string() + "'/>" + append +
               "<layout><param name='ConversionPattern' value='%p %m%n'/></layout></appender>"
               "<root><appender-ref ref='f'/></root></configuration>";
    }

    std::filesystem::path directory_;
    std::filesystem::path path_;
};

TEST_F(LoggingFileTest, AppendTrueKeepsWhatTheFileHeld) {
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the configuration opens it.
    std::ofstream(path_) << "earlier run\n";
    ASSERT_EQ(configure(fileConfiguration("<param name='Append' value='true'/>")), 0u);
    log(logger(u"App.Grid"), 4, u"this run");
    EXPECT_EQ(contentOf(path_), "earlier run\nINFO this run\n") << "each line is in the file at once";
    // The configuration replaces the output to the console that the system starts with.
    EXPECT_EQ(out.text, "");
}

TEST_F(LoggingFileTest, AppendFalseStartsTheFileEmpty) {
    std::ofstream(path_) << "earlier run\n";
    // The capital F has to be read as false too; "yes", in contrast, is refused.
    ASSERT_EQ(configure(fileConfiguration("<param name='Append' value='False'/>")), 0u);
    log(logger(u"App.Grid"), 6, u"this run");
    EXPECT_EQ(contentOf(path_), "ERROR this run\n");
}

// The second file cannot be opened, so the configuration is refused: the
// first file, although its appender says Append false, keeps what it held.
TEST_F(LoggingFileTest, ARefusedConfigurationEmptiesNoFile) {
    std::ofstream(path_) << "earlier run\n";
    std::string xml = fileConfiguration("<param name='Append' value='false'/>");
    // The second appender stands after the first, so the first file has already been dealt with
    // when this one fails. A file may therefore be emptied only once the whole configuration is
    // known to be usable.
    xml.insert(xml.find("<root>"), "<appender name='g' class='FileAppender'>"
                                   "<param name='FileName' value='/nonexistent-dir/x.log'/></appender>");
    EXPECT_EQ(configure(xml), kLogConfigRejected);
    EXPECT_EQ(contentOf(path_), "earlier run\n");
}

TEST_F(LoggingFileTest, AppendIsTheDefaultAndFileNameMayBeSpelledFileName) {
    std::ofstream(path_) << "earlier run\n";
    std::string xml = fileConfiguration("");
    // The first "FileName" in the text is the name of the parameter. Both spellings have 8
    // characters.
    xml.replace(xml.find("FileName"), 8, "fileName");
    ASSERT_EQ(configure(xml), 0u);
    log(logger(u"App.Grid"), 4, u"this run");
    EXPECT_EQ(contentOf(path_), "earlier run\nINFO this run\n");
}

// Opening a log file never blocks: a FIFO that no process reads is refused,
// one that is read takes the lines.
TEST_F(LoggingFileTest, AFifoIsALogFileOnlyWhileAProcessReadsIt) {
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    // A plain open for writing would wait here until some process opened the FIFO for reading, and
    // the test would hang.
    EXPECT_EQ(configure(fileConfiguration("")), kLogConfigRejected);
    EXPECT_EQ(err.take(), "qxmk: logging configuration ignored: the log file \"" + path_.string() +
                              "\" cannot be opened: it is a FIFO that no process reads\n");

    // The reader must be there before the configuration is applied and stay open until the line
    // has been read. O_NONBLOCK is needed because opening for reading would otherwise wait for a
    // writer.
    const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(configure(fileConfiguration("")), 0u) << err.text;
    log(logger(u"App.Grid"), 4, u"through the FIFO");
    // Filled with zeros and longer than the 22 bytes expected, so the text is terminated for the
    // comparison as a string.
    char line[64] = {};
    // "INFO " has 5 characters, "through the FIFO" has 16, and the line end makes 22.
    EXPECT_EQ(::read(reader, line, sizeof line), 22);
    EXPECT_STREQ(line, "INFO through the FIFO\n");
    ::close(reader);
}

// A log file that cannot take a line says so once, and the run goes on.
TEST_F(LoggingFileTest, AFileThatCannotBeWrittenIsToldOnce) {
    // On Linux this device can be opened, but each write to it fails for lack of space. The
    // configuration is therefore accepted, and the failure comes only with the first line.
    path_ = "/dev/full";
    ASSERT_EQ(configure(fileConfiguration("")), 0u) << err.text;
    QxLogger* grid = logger(u"App.Grid");
    log(grid, 4, u"first");
    log(grid, 6, u"second");
    // Two lines failed and only the first is reported. Neither call stops the program.
    EXPECT_EQ(err.text, "qxmk: the log file \"/dev/full\" cannot be written: No space left on device\n");
}

// A configuration file is a regular file of at most a megabyte: /dev/zero
// would use up the memory, a FIFO would hold the start up.
TEST_F(LoggingFileTest, AConfigurationFileMustBeARegularFileOfAtMostAMegabyte) {
    const auto configuration = directory_ / "logging.xml";
    std::string text = fileConfiguration("");
    // Pads the configuration with spaces to exactly the limit. White space after the last end tag
    // is allowed in XML, so the text stays usable and only its size is tested.
    text.resize(kConfigurationFileLimit, ' ');
    std::ofstream(configuration) << text;
    EXPECT_EQ(configureLoggingFromFile(system, configuration.string()), 0u) << err.text;

    // One byte more makes 1048577, the smallest size that is refused; the same file was accepted
    // just before.
    std::ofstream(configuration, std::ios::app) << ' ';
    const auto fifo = directory_ / "fifo.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string reason;
    } refused[] = {
        {configuration.string(), "it is larger than 1048576 bytes"},
        {"/dev/zero", "it is not a regular file"},
        {fifo.string(), "it is not a regular file"},
        {directory_.string(), "it is not a regular file"},
    };
    for (const auto& c : refused) {
        // Clears the report of the round before, so that the comparison sees only this one.
        err.take();
        EXPECT_EQ(configureLoggingFromFile(system, c.path), kLogConfigRejected);
        EXPECT_EQ(err.text, "qxmk: logging configuration " + c.path + " ignored: it cannot be read: " + c.reason + "\n");
    }
}

TEST_F(LoggingFileTest, ConfiguresFromAFileAndReportsOneThatCannotBeRead) {
    const auto configuration = directory_ / "logging.xml";
    std::ofstream(configuration) << fileConfiguration("");
    EXPECT_EQ(configureLoggingFromFile(system, configuration.string()), 0u);
    log(logger(u"App.Grid"), 4, u"from the file's configuration");
    EXPECT_EQ(contentOf(path_), "INFO from the file's configuration\n");

    const auto missing = (directory_ / "missing.xml").string();
    // The report for a file names its path, which the one for a source object does not, and gives
    // the system's own reason.
    EXPECT_EQ(configureLoggingFromFile(system, missing), kLogConfigRejected);
    EXPECT_EQ(err.text, "qxmk: logging configuration " + missing +
                            " ignored: it cannot be read: No such file or directory\n");

    err.take();
    // This file can be read but its content cannot be used, so the reason comes with a line number
    // and without "it cannot be read".
    std::ofstream(configuration, std::ios::trunc) << "<configuration>";
    EXPECT_EQ(configureLoggingFromFile(system, configuration.string()), kLogConfigRejected);
    EXPECT_EQ(err.text, "qxmk: logging configuration " + configuration.string() +
                            " ignored: no element found at line 1\n");
}

// --- the session encoding ---------------------------------------------------

class LoggingEncoding : public LoggingTest {
protected:
    // The name is handed to the base fixture, because the encoding has to be known when the
    // logging system is created.
    LoggingEncoding() : LoggingTest("EUC-KR") {}
};

TEST_F(LoggingEncoding, LinesLeaveInTheSessionEncoding) {
    // No configuration is applied, so this also covers the output that the system starts with.
    log(logger(u"App.Grid"), 4, u"상태 \U0001F600!");  // the face has no EUC-KR code
    // Each of the two Korean syllables takes two bytes in EUC-KR. The face is a pair of UTF-16
    // units but one character, so it becomes one question mark, not two.
    EXPECT_EQ(out.text, "\xBB\xF3\xC5\xC2 ?!\n");
}

}  // namespace
}  // namespace qxrt
