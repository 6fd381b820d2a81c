/*
 * Checks parseArgumentText through its result alone: the fields of accepted texts and a piece of
 * the error for refused ones. Single tests cover a whole program job and a retrieval, and two
 * parameterised suites run tables of command texts and of unusable texts. The last test loops over
 * words that resemble items but are not. Success is asserted before the fields are read, because a
 * refused text leaves the optional empty.
 */
#include "runtime/grid/argument_text.h"

#include <gtest/gtest.h>

namespace qxgrid {
namespace {

TEST(ArgumentText, ReadsAProgramJobWithEveryPiece) {
    // The quoted work directory stands between unquoted items, so both kinds of ending are run, as
    // is the step over the comma after a closing quote.
    const ArgumentParse parse = parseArgumentText(
        "ZELBATCHZELPGM:report.sh,ZELWANTJOBINFO:1,\"ZELBATCHWRKDIR:'/grid/me/ZELJIXO-2026-01-02_03.04.05.006_report'\","
        "ZELCHKRESTART:2,ZELDAEMONHOST:head.example.com,ZELSTAGECMD:scp,"
        "ZELJOBDIR:ZELJIXO-2026-01-02_03.04.05.006_report,ZELCOMMANDARG: -batch -x a,b");
    ASSERT_TRUE(parse.arguments) << parse.error;
    const JobArguments& arguments = *parse.arguments;
    EXPECT_EQ(arguments.program, "report.sh");
    EXPECT_TRUE(arguments.wantJobInfo);
    EXPECT_EQ(arguments.workDirectory, "/grid/me/ZELJIXO-2026-01-02_03.04.05.006_report");
    // The restart value stays text; the parser does not turn it into a number.
    EXPECT_EQ(arguments.restart, "2");
    EXPECT_EQ(arguments.daemonHost, "head.example.com");
    EXPECT_EQ(arguments.stageCommand, "scp");
    EXPECT_TRUE(arguments.staging());
    EXPECT_EQ(arguments.jobDirectory, "ZELJIXO-2026-01-02_03.04.05.006_report");
    // The last piece keeps its commas: only a known keyword starts a new item.
    EXPECT_EQ(arguments.commandArguments, " -batch -x a,b");
    EXPECT_TRUE(arguments.command.empty());
    EXPECT_FALSE(arguments.retrieval);
}

// A text and the two fields expected from it; the label also becomes part of the test's name.
struct CommandCase {
    const char* label;
    const char* text;
    const char* command;
    const char* workDirectory;
};

// Test names and failure lines show the case by its label.
void PrintTo(const CommandCase& testCase, std::ostream* out) { *out << testCase.label; }

class CommandJob : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandJob, KeepsTheCommandWhole) {
    const ArgumentParse parse = parseArgumentText(GetParam().text);
    ASSERT_TRUE(parse.arguments) << parse.error;
    EXPECT_EQ(parse.arguments->command, GetParam().command);
    EXPECT_EQ(parse.arguments->workDirectory, GetParam().workDirectory);
    EXPECT_TRUE(parse.arguments->program.empty());
}

// In QuoteCommaInside the first '" is followed by a comma, but x is no keyword, so the command
// runs on to the pair before ZELWANTJOBINFO and stays echo '",x. In the backslashed case the C++
// escapes shrink to \\srv\me\job, and the closing pair ends the text.
constexpr CommandCase kCommands[] = {
    {"Plain", "\"ZELRUNCOMMAND:'ls -l'\",ZELWANTJOBINFO:1,\"ZELBATCHWRKDIR:'/w/d'\"", "ls -l", "/w/d"},
    {"CommasAndQuotes",
     "\"ZELRUNCOMMAND:'echo \"a,b\" 'c' ,d'\",ZELWANTJOBINFO:1,\"ZELBATCHWRKDIR:'/w/d'\"",
     "echo \"a,b\" 'c' ,d", "/w/d"},
    {"QuoteCommaInside",
     "\"ZELRUNCOMMAND:'echo '\",x'\",ZELWANTJOBINFO:1,\"ZELBATCHWRKDIR:'/w/d'\"", "echo '\",x", "/w/d"},
    {"WorkDirectoryWithComma", "\"ZELRUNCOMMAND:'true'\",\"ZELBATCHWRKDIR:'/w/a,b'\"", "true", "/w/a,b"},
    {"WorkDirectoryLastAndBackslashed", "\"ZELRUNCOMMAND:'true'\",\"ZELBATCHWRKDIR:'\\\\srv\\me\\job'\"", "true",
     "\\\\srv\\me\\job"},
};

// GoogleTest needs labels that are unique in the suite and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(ArgumentText, CommandJob, testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.label); });

// ZELFORCECLEAN comes last, so its value 1 runs to the end of the text instead of to a comma.
TEST(ArgumentText, ReadsTheRetrievalJob) {
    const ArgumentParse parse = parseArgumentText(
        "ZELGETRESULTS:me@corp,\"ZELBATCHWRKDIR:'/grid/me/ZELJIXO-x'\",ZELDAEMONHOST:h,ZELSTAGECMD:scp,"
        "ZELJOBDIR:ZELJIXO-x,ZELFORCECLEAN:1");
    ASSERT_TRUE(parse.arguments) << parse.error;
    EXPECT_TRUE(parse.arguments->retrieval);
    EXPECT_EQ(parse.arguments->resultsUser, "me@corp");
    EXPECT_EQ(parse.arguments->jobDirectory, "ZELJIXO-x");
    EXPECT_TRUE(parse.arguments->forceClean);
}

// The error here is a part of the expected message, not the whole.
struct BadText {
    const char* label;
    const char* text;
    const char* error;
};

// Test names and failure lines show the case by its label.
void PrintTo(const BadText& testCase, std::ostream* out) { *out << testCase.label; }

class UnusableText : public testing::TestWithParam<BadText> {};

TEST_P(UnusableText, IsRefused) {
    const ArgumentParse parse = parseArgumentText(GetParam().text);
    EXPECT_FALSE(parse.arguments);
    EXPECT_NE(parse.error.find(GetParam().error), std::string::npos) << parse.error;
}

// Each text passes the checks before the one it aims at: StagingWithoutJobDirectory, for example,
// names one program and a work directory, so just the job directory is lacking. In UnendedQuote no
// apostrophe after the opening one is directly followed by a double quote, so valueEnd returns
// npos. Empty and ProgramAndCommand match different parts of one message.
constexpr BadText kBadTexts[] = {
    {"Empty", "", "names no program"},
    {"UnknownKeyword", "NOSUCH:1,ZELBATCHZELPGM:a.sh", "no known keyword at \"NOSUCH:1,ZELBATCHZELPGM:a.sh\""},
    {"NoWorkDirectory", "ZELBATCHZELPGM:a.sh,ZELWANTJOBINFO:1", "no work directory"},
    {"ProgramAndCommand", "ZELBATCHZELPGM:a.sh,\"ZELRUNCOMMAND:'x'\",\"ZELBATCHWRKDIR:'/w'\"", "more than one"},
    {"UnendedQuote", "\"ZELRUNCOMMAND:'ls,\"ZELBATCHWRKDIR:'/w'", "has no end"},
    {"QuoteWithoutApostrophe", "\"ZELRUNCOMMAND:ls\"", "does not begin with an apostrophe"},
    {"StagingWithoutJobDirectory", "ZELBATCHZELPGM:a.sh,\"ZELBATCHWRKDIR:'/w'\",ZELSTAGECMD:scp", "no job directory"},
    {"RetrievalWithoutJobDirectory", "ZELGETRESULTS:me,\"ZELBATCHWRKDIR:'/w'\",ZELSTAGECMD:scp", "no job directory"},
    // The runner makes and deletes the job directory below its node root.
    {"JobDirectoryUpwards", "ZELBATCHZELPGM:a.sh,\"ZELBATCHWRKDIR:'/w'\",ZELSTAGECMD:scp,ZELJOBDIR:..",
     "is not a single name"},
    {"JobDirectoryWithSeparator", "ZELBATCHZELPGM:a.sh,\"ZELBATCHWRKDIR:'/w'\",ZELSTAGECMD:scp,ZELJOBDIR:../../x",
     "is not a single name"},
    {"JobDirectoryDot", "ZELGETRESULTS:me,\"ZELBATCHWRKDIR:'/w'\",ZELSTAGECMD:scp,ZELJOBDIR:.", "is not a single name"},
};

INSTANTIATE_TEST_SUITE_P(ArgumentText, UnusableText, testing::ValuesIn(kBadTexts),
                         [](const auto& info) { return std::string(info.param.label); });

// Only a known keyword with its colon starts an item: anything else after a
// comma stays part of the item before it.
TEST(ArgumentText, AWordThatIsNoItemBelongsToTheItemBefore) {
    struct Case {
        const char* text;
        const char* program;
        bool wantJobInfo;
    };
    // The second text has the keyword without its colon and the third has an X before the colon,
    // so keywordAt finds no item there and the words stay in the program. In the third, the real
    // ZELWANTJOBINFO:1 that follows still counts.
    for (const Case& c : {Case{"ZELBATCHZELPGM:a.sh,NOSUCH:1,\"ZELBATCHWRKDIR:'/w'\"", "a.sh,NOSUCH:1", false},
                          Case{"ZELBATCHZELPGM:a.sh,ZELWANTJOBINFO,\"ZELBATCHWRKDIR:'/w'\"", "a.sh,ZELWANTJOBINFO", false},
                          Case{"ZELBATCHZELPGM:a.sh,ZELWANTJOBINFOX:1,ZELWANTJOBINFO:1,\"ZELBATCHWRKDIR:'/w'\"",
                               "a.sh,ZELWANTJOBINFOX:1", true}}) {
        const ArgumentParse parse = parseArgumentText(c.text);
        // These cases have no label, so the text itself identifies a failure.
        ASSERT_TRUE(parse.arguments) << c.text << ": " << parse.error;
        EXPECT_EQ(parse.arguments->program, c.program) << c.text;
        EXPECT_EQ(parse.arguments->wantJobInfo, c.wantJobInfo) << c.text;
        EXPECT_EQ(parse.arguments->workDirectory, "/w") << c.text;
    }
}

}  // namespace
}  // namespace qxgrid
