#include "qxext/src/option_command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qxext/src/testing/command_line.h"

namespace zeljixo {
namespace {

using testing::CommandLine;
using testing::FileWordList;
using testing::joined;

struct Merged {
    std::string vector;  // the entries after the program name, joined by blanks
    std::optional<std::string> qxPath;
    bool echo;
};

Merged merged(const std::string& file, const std::string& commandLine) {
    const CommandLine line(commandLine);
    FileWordList fileList(file, line.words().size());
    OptionList& list = fileList.list();
    MergeSettings settings;
    EXPECT_TRUE(mergeCommandLine(list, line.words(), settings));
    return {joined(list), settings.qxPath, settings.echo};
}

struct MergeCase {
    const char* file;
    const char* commandLine;
    const char* vector;
};

TEST(MergeCommandLine, TheCommandLineOverridesTheFile) {
    const MergeCase cases[] = {
        {"", "", ""},
        // absent from the vector: appended, with the value if there is one
        {"-A 1", "-B 2", "-A 1 -B 2"},
        {"-A 1", "-B", "-A 1 -B"},
        // value in the vector, value on the command line: replaced
        {"-GRIDWORK /a -B", "-gridwork /b", "-GRIDWORK /b -B"},
        // value in the vector, none on the command line: the value goes
        {"-GRIDJOBNAME j -B", "-GRIDJOBNAME", "-GRIDJOBNAME -B"},
        {"-A 1 -B 2", "-A -B 3", "-A -B 3"},
        // none in the vector, a value on the command line: inserted after it
        {"-A -B 2", "-A 1", "-A 1 -B 2"},
        // none and none: nothing changes
        {"-GRIDWAIT -B", "-GRIDWAIT", "-GRIDWAIT -B"},
        // duplicates on the command line fold, the last value wins
        {"", "-A 1 -B -A 2", "-A 2 -B"},
        {"", "-A 1 -A", "-A"},
        {"", "-A -A 1", "-A 1"},
        // a value that begins with '-' is an option of its own
        {"-A 1", "-A -b", "-A -b"},
        // other words are appended where they stand
        {"x", "y -A 1 z", "x y -A 1 z"},
        // a word that equals a file entry that is not an option is still appended
        {"-A x", "x", "-A x x"},
        // -GRIDCONFIG and its value never enter the vector
        {"-A", "-GRIDCONFIG my.cfg -B", "-A -B"},
        {"-A", "-B -gridconfig", "-A -B"},
        {"-A", "-GRIDCONFIG -B 1", "-A -B 1"},
        {"-A", "-GRIDCONFIG a.cfg -GRIDCONFIG b.cfg", "-A"},
        // the file's own -GRIDCONFIG is an ordinary option
        {"-GRIDCONFIG x", "-A", "-GRIDCONFIG x -A"},
        // the marker of a missing option file stays first
        {"-GRIDOPTERR", "-A 1", "-GRIDOPTERR -A 1"},
        // -set is known by its NAME too
        {"-set QXDEBUG 1", "-set WHICHQX abc", "-set QXDEBUG 1 -set WHICHQX abc"},
        {"-set QXDEBUG 1 -A", "-set QXDEBUG 0", "-set QXDEBUG 0 -A"},
        {"-set QXDEBUG 1 -A", "-set QXDEBUG", "-set QXDEBUG -A"},
        {"-set QXDEBUG -A", "-set QXDEBUG 1", "-set QXDEBUG 1 -A"},
        {"", "-set", "-set"},
        // the word after a password option is its value, whatever it holds
        {"-GRIDPASSWORD p -A", "-GRIDPASSWORD -s3cret", "-GRIDPASSWORD -s3cret -A"},
        {"-A", "-METAPASS -x -B", "-A -METAPASS -x -B"},
        // a value in the vector is never taken for an option
        {"-METAPASS -GRIDWORK", "-GRIDWORK /w", "-METAPASS -GRIDWORK -GRIDWORK /w"},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " | " + c.commandLine);
        EXPECT_EQ(merged(c.file, c.commandLine).vector, c.vector);
    }
}

struct SettingsCase {
    const char* file;
    const char* commandLine;
    const char* vector;
    std::optional<std::string> qxPath;
    bool echo;
};

TEST(MergeCommandLine, QxPathAndEchoWords) {
    const SettingsCase cases[] = {
        {"-A", "-QXPATH /opt/qx -B", "-A -B", "/opt/qx", false},
        {"-A", "-GridLibPath /opt/qx", "-A", "/opt/qx", false},
        {"-A", "-QXPATH a -QXPATH b", "-A", "b", false},
        // without a value the keyword alone is skipped
        {"-A", "-QXPATH", "-A", std::nullopt, false},
        {"-A", "-QXPATH -B 1", "-A -B 1", std::nullopt, false},
        // the echo words are merged like any other option
        {"-A", "-VERBOSE", "-A -VERBOSE", std::nullopt, true},
        {"-verbose", "-VERBOSE", "-verbose", std::nullopt, true},
        {"-A", "-generic -GENERIC", "-A -generic", std::nullopt, true},
        {"-A", "-GENERIC x", "-A -GENERIC x", std::nullopt, true},
        // an echo word as a value is a value
        {"-A", "-QXPATH -VERBOSE", "-A -VERBOSE", std::nullopt, true},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " | " + c.commandLine);
        const Merged result = merged(c.file, c.commandLine);
        EXPECT_EQ(result.vector, c.vector);
        EXPECT_EQ(result.qxPath, c.qxPath);
        EXPECT_EQ(result.echo, c.echo);
    }
}

// A word that holds a blank is never an option's name: it is a value.
TEST(MergeCommandLine, AWordWithABlankIsAValue) {
    std::string option = "-GRIDZELOPTS";
    std::string value = "-nonews -memsize 1G";
    char* words[] = {option.data(), value.data()};
    FileWordList fileList("-GRIDZELOPTS -x -B", 2);
    MergeSettings settings;
    ASSERT_TRUE(mergeCommandLine(fileList.list(), words, settings));
    EXPECT_EQ(joined(fileList.list()), "-GRIDZELOPTS -nonews -memsize 1G -x -B");
}

TEST(MergeCommandLine, TakesTheCommandLineWordsInPlace) {
    const std::string fileWord = "-A";
    const CommandLine line("-A 1 -B x");
    OptionList list(8);
    ASSERT_TRUE(list.append({"zeljixo", true}));
    ASSERT_TRUE(list.append({fileWord.c_str(), true}));
    MergeSettings settings;
    ASSERT_TRUE(mergeCommandLine(list, line.words(), settings));
    const std::vector<OptionEntry> expected = {
        {"zeljixo", true}, {fileWord.c_str(), true},  {line.words()[1], false},
        {line.words()[2], false}, {line.words()[3], false},
    };
    EXPECT_EQ(list.entries(), expected);
}

TEST(MergeCommandLine, StopsAtTheEndOfTheRoom) {
    const CommandLine line("-A 1 -B 2");
    for (std::size_t room = 1; room < 5; ++room) {
        OptionList list(room);
        ASSERT_TRUE(list.append({"zeljixo", true}));
        MergeSettings settings;
        EXPECT_FALSE(mergeCommandLine(list, line.words(), settings));
        EXPECT_LE(list.size(), room);
    }
    OptionList list(5);
    ASSERT_TRUE(list.append({"zeljixo", true}));
    MergeSettings settings;
    EXPECT_TRUE(mergeCommandLine(list, line.words(), settings));
}

}  // namespace
}  // namespace zeljixo
