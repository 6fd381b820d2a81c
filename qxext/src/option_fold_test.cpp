#include "qxext/src/option_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qxext/src/testing/command_line.h"

namespace zeljixo {
namespace {

using testing::FileWordList;
using testing::joined;

// Folds the words (after a program name) and gives them back joined.
std::string folded(const std::string& text, const char* programName = "zeljixo") {
    FileWordList fileList(text, 0, programName);
    OptionList& list = fileList.list();
    foldDuplicates(list);
    EXPECT_STREQ(list.text(0), programName);
    return joined(list);
}

struct FoldCase {
    const char* file;
    const char* folded;
};

TEST(FoldDuplicates, KeepsThePlaceOfTheFirstAndTheValueOfTheLast) {
    const FoldCase cases[] = {
        {"", ""},
        {"-A 1 -B 2 x", "-A 1 -B 2 x"},
        // value, then value: the later value replaces the earlier one
        {"-GRIDWORK /a -GRIDJOBNAME j -GRIDWORK /b", "-GRIDWORK /b -GRIDJOBNAME j"},
        // value, then none: the earlier value goes
        {"-A a -B -A", "-A -B"},
        {"-A a -A -B b", "-A -B b"},
        // none, then value: the later value moves up
        {"-A -B -A x", "-A x -B"},
        {"-A -A x", "-A x"},
        // none, then none
        {"-GRIDWAIT -GRIDWAIT", "-GRIDWAIT"},
        {"-W -X -W -W", "-W -X"},
        // three appearances take every row in turn
        {"-A 1 -A 2 -A 3", "-A 3"},
        {"-A 1 -A -A 3", "-A 3"},
        {"-A -A x -A", "-A"},
        {"-A -A -A x -B -A y", "-A y -B"},
        // several options folding at once
        {"-A 1 -B 2 -A 3 -B 4", "-A 3 -B 4"},
        {"-A -B 2 -A 3 -B", "-A 3 -B"},
        // words that are neither options nor values keep their order
        {"x -A 1 y -A 2 z", "x -A 2 y z"},
        {"x -A 1 y z -A", "x -A y z"},
        // case is ignored, the first spelling stays
        {"-gridwork /a -GRIDWORK /b", "-gridwork /b"},
        // only equal words fold
        {"-GRIDWORK a -GRIDWORKX b -GRID c", "-GRIDWORK a -GRIDWORKX b -GRID c"},
        // a value that begins with '-' is an option of its own
        {"-A -b -A c", "-A c -b"},
        // plain words that repeat are no options and stay
        {"x x -A x", "x x -A x"},
        // a lone dash is an option too
        {"- 1 - 2", "- 2"},
        // -set is known by its NAME too: different names both stay, the same
        // name takes the last value
        {"-set QXDEBUG 1 -set WHICHQX abc", "-set QXDEBUG 1 -set WHICHQX abc"},
        {"-set QXDEBUG 1 -A -set QXDEBUG 0", "-set QXDEBUG 0 -A"},
        {"-set QXDEBUG 1 -set QXDEBUG", "-set QXDEBUG"},
        {"-set QXDEBUG -set QXDEBUG 1", "-set QXDEBUG 1"},
        // names are told apart as the start-up scan does: with case
        {"-set qxdebug 1 -set QXDEBUG 0", "-set qxdebug 1 -set QXDEBUG 0"},
        // only "-set" itself is the start-up option
        {"-SET a 1 -SET b 2", "-SET b 1 2"},
        {"-set", "-set"},
        // the word after a password option is its value, whatever it holds
        {"-GRIDPASSWORD -x -GRIDPASSWORD -y", "-GRIDPASSWORD -y"},
        {"-METAPASS -GRIDWORK -GRIDWORK /w", "-METAPASS -GRIDWORK -GRIDWORK /w"},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(folded(c.file), c.folded);
    }
}

TEST(FoldDuplicates, NeverComparesTheProgramName) {
    EXPECT_EQ(folded("-A x -A", "-A"), "-A");
    EXPECT_EQ(folded("-A x", "-A"), "-A x");
}

TEST(FoldDuplicates, WorksWithinTheRoomOfAFullVector) {
    // The value that moves up is inserted after the later option went: a
    // vector without spare room still folds.
    FileWordList fileList("-A -B -A x");
    ASSERT_EQ(fileList.list().size(), fileList.list().room());
    foldDuplicates(fileList.list());
    EXPECT_EQ(joined(fileList.list()), "-A x -B");
}

}  // namespace
}  // namespace zeljixo
