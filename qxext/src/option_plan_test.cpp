/*
 * Runs planMerge from the choice of the option file to the finished vector, on file contents given
 * in each test. plan() supplies the command line and the room and boils the result down to
 * strings, which the table tests compare. The test of the fullest vector calls planMerge itself,
 * since it needs the list's size and last entry.
 */
#include "qxext/src/option_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qxext/src/testing/command_line.h"

namespace zeljixo {
namespace {

using testing::CommandLine;
using testing::FakeFiles;
using testing::joined;

// A command line after the program name "zeljixo".
std::string withProgramName(const std::string& words) { return "zeljixo " + words; }

struct Planned {
    std::string vector;  // all entries, joined by blanks
    std::optional<std::string> qxPath;
    bool echo;
};

Planned plan(FakeFiles& files, const std::string& commandLine) {
    const CommandLine line(withProgramName(commandLine));
    const std::optional<MergePlan> merged =
        planMerge(line.words(), line.words().size() + kOptionFileRoom, files.reader());
    EXPECT_TRUE(merged);
    // ASSERT_TRUE works only in functions that return void, so a missing plan is recorded above
    // and answered with an empty result.
    if (!merged) return {};
    // Starting at 0 takes in the program name. The join must happen while merged lives, because
    // the list's file entries point into its fileWords.
    return {joined(merged->list, 0), merged->settings.qxPath, merged->settings.echo};
}

// opened holds the names in the order they are tried, also those that do not open: none.cfg is
// listed though no such file is given.
struct ChoiceCase {
    const char* name;
    std::map<std::string, std::string> files;
    const char* commandLine;
    const char* vector;
    std::vector<std::string> opened;
};

// A named file that fails leaves -GRIDOPTERR in its place and no default is tried, while a missing
// or unreadable default passes the turn on. With -GRIDCONFIG -C, the word -C names the file and
// also stays as an option, giving -A -C; a plain name such as my.cfg goes together with
// -GRIDCONFIG.
TEST(PlanMerge, ChoosesTheOptionFile) {
    const ChoiceCase cases[] = {
        {"the named file", {{"my.cfg", "-A 1"}, {"ZELJIXO.CFG", "-B"}},
         "-GRIDCONFIG my.cfg -C", "zeljixo -A 1 -C", {"my.cfg"}},
        {"the first -GRIDCONFIG names it", {{"a.cfg", "-A"}, {"b.cfg", "-B"}},
         "-gridconfig a.cfg -GRIDCONFIG b.cfg", "zeljixo -A", {"a.cfg"}},
        {"whatever word follows names it", {{"-C", "-A"}}, "-GRIDCONFIG -C", "zeljixo -A -C",
         {"-C"}},
        {"a named file that does not open", {{"ZELJIXO.CFG", "-B"}}, "-GRIDCONFIG none.cfg -C",
         "zeljixo -GRIDOPTERR -C", {"none.cfg"}},
        {"a named file that does not read", {{"bad.cfg", "<unreadable>"}},
         "-GRIDCONFIG bad.cfg", "zeljixo -GRIDOPTERR", {"bad.cfg"}},
        {"-GRIDCONFIG as the last word", {{"ZELJIXO.CFG", "-B"}}, "-A 1 -A 2 -GRIDCONFIG",
         "zeljixo -GRIDOPTERR -A 2", {}},
        {"upper case first", {{"ZELJIXO.CFG", "-A"}, {"zeljixo.cfg", "-B"}}, "",
         "zeljixo -A", {"ZELJIXO.CFG"}},
        {"then lower case", {{"zeljixo.cfg", "-B"}}, "", "zeljixo -B",
         {"ZELJIXO.CFG", "zeljixo.cfg"}},
        {"a default that does not read is not there", {{"ZELJIXO.CFG", "<unreadable>"},
                                                        {"zeljixo.cfg", "-B"}},
         "", "zeljixo -B", {"ZELJIXO.CFG", "zeljixo.cfg"}},
        {"no option file at all", {}, "-A 1 -A 2 x", "zeljixo -A 2 x",
         {"ZELJIXO.CFG", "zeljixo.cfg"}},
        {"the file's own -GRIDCONFIG names nothing", {{"ZELJIXO.CFG", "-GRIDCONFIG x.cfg"}}, "",
         "zeljixo -GRIDCONFIG x.cfg", {"ZELJIXO.CFG"}},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFiles files(c.files);
        EXPECT_EQ(plan(files, c.commandLine).vector, c.vector);
        // Equal lists also show that the search stops at the first file taken: with both defaults
        // readable, only ZELJIXO.CFG is tried.
        EXPECT_EQ(files.opened(), c.opened);
    }
}

TEST(PlanMerge, RefusesAnOptionFileBeyondTheLimits) {
    std::string tooMany;
    // Counting up to and including the limit gives one word too many, even without the three words
    // put before it below.
    for (std::size_t i = 0; i <= kMaxOptionFileEntries; ++i) {
        tooMany += "-W" + std::to_string(i) + " ";
    }
    const std::string tooLong = "-A " + std::string(kMaxTokenLength + 1, 'x');
    struct Choice {
        const char* name;
        const char* commandLine;
    };
    const Choice choices[] = {
        {"my.cfg", "-GRIDCONFIG my.cfg -B"},
        {"ZELJIXO.CFG", "-B"},
        {"zeljixo.cfg", "-B"},
    };
    for (const std::string& content : {tooMany, tooLong}) {
        // -QXPATH and -VERBOSE stand ahead of the excess, so they are already read when the limit
        // is hit. For zeljixo.cfg the map is given the same key twice and keeps the first, so the
        // oversized content wins over -C.
        for (const Choice& choice : choices) {
            SCOPED_TRACE(choice.name);
            // A refused default file is not passed over for the next one.
            FakeFiles files(std::map<std::string, std::string>{
                {choice.name, "-QXPATH /from/file -VERBOSE " + content}, {"zeljixo.cfg", "-C"}});
            const Planned result = plan(files, choice.commandLine);
            EXPECT_EQ(result.vector, "zeljixo -GRIDOPTERR -B");
            // Nothing of a refused file counts.
            EXPECT_EQ(result.qxPath, std::nullopt);
            EXPECT_FALSE(result.echo);
        }
    }
}

TEST(PlanMerge, TheFullestVectorFitsItsRoom) {
    // The last of the file's words a password option without its value, which gets an empty one.
    std::string full;
    // Stops one short of the limit, so that -GRIDPASSWORD is the last word allowed. The numbers
    // keep the options distinct; equal ones would fold and leave room to spare.
    for (std::size_t i = 0; i + 1 < kMaxOptionFileEntries; ++i) full += "-W" + std::to_string(i) + " ";
    full += "-GRIDPASSWORD";
    FakeFiles files(std::map<std::string, std::string>{{"ZELJIXO.CFG", full}});
    const CommandLine line(withProgramName("-X 1 -Y 2 z"));
    const std::optional<MergePlan> merged =
        planMerge(line.words(), line.words().size() + kOptionFileRoom, files.reader());
    ASSERT_TRUE(merged);
    // The program name and the command line's five words make 6, the file gives
    // kMaxOptionFileEntries and the empty password value 1: exactly the room.
    EXPECT_EQ(merged->list.size(), line.words().size() + kOptionFileRoom);
    EXPECT_STREQ(merged->list.text(merged->list.size() - 1), "z");
}

// The defaults are checked as well: a case that leaves out qxPath and echo expects neither to be
// set.
struct MergeCase {
    const char* name;
    const char* file;
    const char* commandLine;
    const char* vector;
    std::optional<std::string> qxPath = std::nullopt;
    bool echo = false;
};

// In the incomplete -set case, entries 1 to 3 are a whole -set QXDEBUG 1, entries 4 and 5 lack a
// VALUE and entry 6 lacks a NAME. Entry 6 is cut first, then 4 and 5, and -rtrace follows the 1.
// Two blanks in a row in an expected vector mark an empty entry, the value of a bare password
// option.
TEST(PlanMerge, MergesTheFileAndTheCommandLine) {
    const MergeCase cases[] = {
        {"a repeated option keeps its first place and last value",
         "-GRIDWORK /a\n-GRIDJOBNAME j\n-GRIDWORK /b\n", "", "zeljixo -GRIDWORK /b -GRIDJOBNAME j"},
        {"a bare option on the command line drops the file's value", "-GRIDJOBNAME j -GRIDWAIT",
         "-GRIDJOBNAME", "zeljixo -GRIDJOBNAME -GRIDWAIT"},
        {"a bare option twice stays once", "-GRIDWAIT", "-GRIDWAIT", "zeljixo -GRIDWAIT"},
        {"a quoted value stays one entry", "-GRIDOPTS (queue=night a)\n-GRIDJOBNAME \"a\nb\"", "",
         "zeljixo -GRIDOPTS (queue=night a) -GRIDJOBNAME \"a b\""},
        {"-QXPATH in the file", "-QXPATH \"/opt/my dir\"\n-A", "", "zeljixo -A", "/opt/my dir"},
        {"-QXPATH on the command line wins", "-QXPATH /file", "-GRIDLIBPATH /line -A",
         "zeljixo -A", "/line"},
        {"-QXPATH of the file stays without a value on the command line", "-QXPATH /file",
         "-QXPATH", "zeljixo", "/file"},
        {"the file asks for the echo", "-VERBOSE -A", "", "zeljixo -VERBOSE -A", std::nullopt,
         true},
        {"the command line asks for the echo", "-A", "-generic", "zeljixo -A -generic",
         std::nullopt, true},
        {"a word before a comment", "-QXPATH -VERBOSE/* c */ /p", "", "zeljixo -VERBOSE", "/p"},
        {"start-up options from the file stay in the vector", "-set QXDEBUG 1 -rtrace", "-B",
         "zeljixo -set QXDEBUG 1 -rtrace -B"},
        {"a -set that the file leaves incomplete takes nothing of the command line",
         "-set QXDEBUG 1 -set QXPATH -set", "-rtrace", "zeljixo -set QXDEBUG 1 -rtrace"},
        // The word after a password option is its value, so one without a value
        // stands with an empty one wherever the vector goes on after it.
        {"a password that ends the file takes nothing of the command line", "-GRIDPASSWORD",
         "-set -GRIDPASSWORD x -GRIDWORK /w", "zeljixo -GRIDPASSWORD  -set -GRIDPASSWORD x -GRIDWORK /w"},
        {"a bare password on the command line empties the file's", "-METAPASS s3cret -GRIDWORK /w",
         "-METAPASS", "zeljixo -METAPASS  -GRIDWORK /w"},
        {"a bare password that ends the command line stays bare", "-GRIDWORK /w", "-GRIDPASSWORD",
         "zeljixo -GRIDWORK /w -GRIDPASSWORD"},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFiles files(std::map<std::string, std::string>{{"ZELJIXO.CFG", c.file}});
        const Planned result = plan(files, c.commandLine);
        EXPECT_EQ(result.vector, c.vector);
        EXPECT_EQ(result.qxPath, c.qxPath);
        EXPECT_EQ(result.echo, c.echo);
    }
}

}  // namespace
}  // namespace zeljixo
