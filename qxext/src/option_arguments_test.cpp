/*
 * Runs mergeArguments on option files held in memory and compares the vector, the echo, the
 * notices and the variable QXPATH with what file and command line should give together. Beside
 * that, fillArgumentStorage is driven with a copier that fails on demand, and readOptionFile reads
 * real files in a directory named after the process. The vectors mix heap copies with words
 * borrowed from the command line, so release has to tell the two apart.
 */
#include "qxext/src/option_arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kernelapi/text.h"
#include "qxext/src/option_plan.h"
#include "qxext/src/option_vector.h"
#include "qxext/src/testing/command_line.h"

namespace zeljixo {
namespace {

using testing::CommandLine;
using testing::contentAndClose;

// The vector of a run is never freed; a test that makes many releases them.
void release(const MergedArguments& merged, const CommandLine& line) {
    // Words that the CommandLine owns are skipped, as they did not come from the heap. The entries
    // go before the array, which holds the only pointers to the copies.
    for (int i = 0; i < merged.count; ++i) {
        if (!line.owns(merged.vector[i])) std::free(merged.vector[i]);
    }
    std::free(merged.vector);
}

class MergeArgumentsTest : public ::testing::Test {
protected:
    // A QXPATH inherited from the environment would show in the echo and spoil the checks that the
    // variable is unset.
    void SetUp() override { ::unsetenv("QXPATH"); }

    OptionFileReader files(std::map<std::string, std::string> contents) {
        return testing::FakeFiles(std::move(contents)).reader();
    }

    // Holds strings of its own, so a result stays valid after the merged vector has been released.
    struct Run {
        std::vector<std::string> vector;
        std::string echo;
        std::string notices;
    };
    Run run(CommandLine& line, const OptionFileReader& read) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const std::optional<MergedArguments> merged =
            mergeArguments(line.argc(), line.argv(), read, out, err);
        // Both streams are read and closed before the result is tested, so a failed merge leaves
        // no temporary file open.
        Run result;
        result.echo = contentAndClose(out);
        result.notices = contentAndClose(err);
        EXPECT_TRUE(merged);
        if (!merged) return result;
        for (int i = 0; i < merged->count; ++i) result.vector.emplace_back(merged->vector[i]);
        release(*merged, line);
        return result;
    }

private:
    // As a member it is constructed before SetUp clears QXPATH and destroyed after the test has
    // ended, so its lifetime spans every change a test makes to the variable.
    testing::SavedQxPath saved_;
};

TEST_F(MergeArgumentsTest, MakesTheVectorOfCopiesAndCommandLineWords) {
    // Five words, so argc is 5 and the storage holds 5 + 641 = 646 entries.
    CommandLine line("prog -GRIDWORK /line -B x");
    std::FILE* out = std::tmpfile();
    const std::optional<MergedArguments> merged = mergeArguments(
        line.argc(), line.argv(), files({{"ZELJIXO.CFG", "-GRIDWORK /file -C c"}}), out, stderr);
    std::fclose(out);
    ASSERT_TRUE(merged);
    // The file comes first and gives -GRIDWORK /file -C c; the command line then replaces /file by
    // /line in place and appends -B x. With the program name that makes 1 + 2 + 2 + 2 = 7.
    ASSERT_EQ(merged->count, 7);
    const char* expected[] = {"prog", "-GRIDWORK", "/line", "-C", "c", "-B", "x"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(merged->vector[i], expected[i]);
    // Entry 0 and the file's words are copies; the command line's are its own.
    EXPECT_NE(merged->vector[0], line.argv()[0]);
    // One option can mix both kinds of word: -GRIDWORK keeps the file's copy of the name, while
    // its value is the command line's own word.
    EXPECT_FALSE(line.owns(merged->vector[1]));
    EXPECT_EQ(merged->vector[2], line.argv()[2]);
    EXPECT_EQ(merged->vector[5], line.argv()[3]);
    EXPECT_EQ(merged->vector[6], line.argv()[4]);
    // The room behind the count is zero-filled: argc + 641 entries in all.
    for (int i = merged->count; i < line.argc() + 641; ++i) ASSERT_EQ(merged->vector[i], nullptr);
    release(*merged, line);
}

TEST_F(MergeArgumentsTest, SetsQxPathAndEchoesTheResult) {
    CommandLine line("prog -METAPASS secret -VERBOSE -QXPATH /line/qx");
    // Both sources give -QXPATH. The command line's value wins, and neither the option nor its
    // value enters the vector.
    const Run result = run(line, files({{"ZELJIXO.CFG", "-QXPATH /file/qx -GRIDWORK /w"}}));
    EXPECT_STREQ(std::getenv("QXPATH"), "/line/qx");
    EXPECT_EQ(result.vector,
              (std::vector<std::string>{"prog", "-GRIDWORK", "/w", "-METAPASS", "secret",
                                        "-VERBOSE"}));
    // Only the echo masks the word after -METAPASS; the vector above still holds it in clear. The
    // mask has eight asterisks for the six letters of "secret", so it does not give away the
    // length.
    EXPECT_EQ(result.echo,
              "QXPATH=/line/qx\n"
              "Resulting command arguments:\n"
              "0:prog\n"
              "1:-GRIDWORK\n"
              "2:/w\n"
              "3:-METAPASS\n"
              "4:********\n"
              "5:-VERBOSE\n"
              "\n");
}

TEST_F(MergeArgumentsTest, EchoesOnlyWhenAsked) {
    CommandLine line("prog -A");
    EXPECT_EQ(run(line, files({})).echo, "");
    // The echo option works from the file too. With no upper-case file present the lower-case name
    // is found, and its word stands before the command line's -A.
    EXPECT_EQ(run(line, files({{"zeljixo.cfg", "-GENERIC"}})).echo,
              "QXPATH=\nResulting command arguments:\n0:prog\n1:-GENERIC\n2:-A\n\n");
    // An unset variable is echoed as an empty value, and echoing does not create it.
    EXPECT_EQ(getenv("QXPATH"), nullptr);
}

// A default file that is not to be trusted is passed over as if absent, and
// named on standard error; the next default file is then looked for.
TEST_F(MergeArgumentsTest, AnIgnoredDefaultFileIsNamedOnStandardError) {
    CommandLine line("prog -VERBOSE");
    // The marker at the start of the content makes the fake reader report the file as another
    // user's.
    const Run result = run(line, files({{"ZELJIXO.CFG", "<another user's>-QXPATH /planted"},
                                        {"zeljixo.cfg", "-GRIDWORK /mine"}}));
    EXPECT_EQ(result.vector, (std::vector<std::string>{"prog", "-GRIDWORK", "/mine", "-VERBOSE"}));
    EXPECT_EQ(std::getenv("QXPATH"), nullptr);
    EXPECT_EQ(result.notices, "zeljixo: the option file ZELJIXO.CFG is ignored: it belongs to another user\n");
    // A default file that is taken produces no notice.
    EXPECT_EQ(run(line, files({{"ZELJIXO.CFG", "-A"}})).notices, "");
}

TEST_F(MergeArgumentsTest, TheProgramNameLosesOneLineEnd) {
    CommandLine line("prog");
    // The name is put into the vector by hand to get the line end in; the string has to live until
    // run returns.
    std::string name = "prog\r\n";
    line.argv()[0] = name.data();
    // Just the "\n" is removed: "prog\r\n" becomes "prog\r".
    EXPECT_EQ(run(line, files({})).vector, std::vector<std::string>{"prog\r"});
}

TEST_F(MergeArgumentsTest, NoVectorWithoutAProgramName) {
    CommandLine line("");
    // A count of 0 ends mergeArguments before any file is read, so the file's -QXPATH and -VERBOSE
    // have no effect.
    EXPECT_EQ(mergeArguments(0, line.argv(), files({{"ZELJIXO.CFG", "-QXPATH /x -VERBOSE"}}),
                             stdout, stderr),
              std::nullopt);
    EXPECT_EQ(std::getenv("QXPATH"), nullptr);
}

TEST(FillArgumentStorage, AFailedCopyLeavesNoEntry) {
    const std::string word = "-A";
    char lineWord[] = "-B";
    // The flag beside each word says whether it is to be copied. Three of the four words need a
    // copy; lineWord is stored as it is.
    OptionList list(6);
    ASSERT_TRUE(list.append({"prog", true}));
    ASSERT_TRUE(list.append({word.c_str(), true}));
    ASSERT_TRUE(list.append({lineWord, false}));
    ASSERT_TRUE(list.append({word.c_str(), true}));
    // Static, so that the lambda can use it without a capture.
    static int copiesLeft;
    const WordCopier failing = [](const char* text) -> char* {
        return copiesLeft-- > 0 ? dupArgString(text) : nullptr;
    };
    // Three copies are needed, so 0, 1 and 2 all fall short. With 2, two copies have been made
    // when the third is refused, and both must be taken back.
    for (int allowed = 0; allowed < 3; ++allowed) {
        copiesLeft = allowed;
        char** storage = makeArgumentStorage(list.room());
        ASSERT_NE(storage, nullptr);
        EXPECT_FALSE(fillArgumentStorage(storage, list, failing));
        // Checks the whole room, so the borrowed lineWord must be gone too, though it must not be
        // freed.
        for (std::size_t i = 0; i < list.room(); ++i) EXPECT_EQ(storage[i], nullptr);
        releaseArgumentStorage(storage);
    }
    // Exactly enough: the borrowed word uses up no copy.
    copiesLeft = 3;
    char** storage = makeArgumentStorage(list.room());
    ASSERT_TRUE(fillArgumentStorage(storage, list, failing));
    EXPECT_EQ(storage[2], lineWord);
    EXPECT_EQ(storage[4], nullptr);
    // Entry 2 is left out because it is lineWord, a local array that must not reach free.
    for (int i : {0, 1, 3}) std::free(storage[i]);
    releaseArgumentStorage(storage);
}

// Real files in a directory of the test's own.
class OptionFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        directory_ = std::filesystem::temp_directory_path() /
                     ("option_file_test." + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string write(const std::string& name, const std::string& content) {
        const std::filesystem::path path = directory_ / name;
        // The temporary stream is destroyed at the end of this statement, so the content is
        // written out and the file closed before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    std::string path(const std::string& name) const { return (directory_ / name).string(); }

private:
    std::filesystem::path directory_;
};

TEST_F(OptionFileOnDisk, ReadsAFileByteByByte) {
    // Covers a comment, both kinds of line end, a quoted value with a blank in it, and a last word
    // without a line end.
    const std::string file =
        write("a.cfg", "-GRIDWORK /a /* note */\r\n-QXPATH \"/q x\"\n-GRIDWAIT");
    const OptionFileReading reading = readOptionFile(file.c_str(), OptionFileOrigin::named);
    EXPECT_EQ(reading.state, OptionFileState::taken);
    // The -QXPATH pair is missing here: the reader takes it out of the words and keeps its value,
    // without the quotes, in qxPath.
    EXPECT_EQ(reading.words.entries, (std::vector<std::string>{"-GRIDWORK", "/a", "-GRIDWAIT"}));
    EXPECT_EQ(reading.words.qxPath, "/q x");
}

TEST_F(OptionFileOnDisk, TellsMissingUnreadableAndRefusedFilesApart) {
    const auto stateOf = [](const std::string& file, OptionFileOrigin origin = OptionFileOrigin::named) {
        return readOptionFile(file.c_str(), origin).state;
    };
    EXPECT_EQ(stateOf(path("none.cfg")), OptionFileState::notOpened);
    std::filesystem::create_directory(path("dir.cfg"));
    EXPECT_EQ(stateOf(path("dir.cfg")), OptionFileState::unreadable);
    // The same directory gives another state as a default file, because the origin decides how a
    // file that cannot serve is reported.
    EXPECT_EQ(stateOf(path("dir.cfg"), OptionFileOrigin::byDefault), OptionFileState::untrusted);
    // One character over the limit, the shortest word that must be refused.
    const std::string tooLong(kMaxTokenLength + 1, 'x');
    EXPECT_EQ(stateOf(write("long.cfg", "-A " + tooLong)), OptionFileState::refused);
    // A file without words is still taken, with nothing to add, and is not treated as missing.
    EXPECT_EQ(stateOf(write("empty.cfg", "")), OptionFileState::taken);
    EXPECT_EQ(stateOf(path("empty.cfg"), OptionFileOrigin::byDefault), OptionFileState::taken);
}

// A FIFO would hold the start until someone wrote to it, or for ever.
TEST_F(OptionFileOnDisk, AFifoIsNoOptionFileAndDoesNotBlock) {
    // Mode 0600 meets the rule on write permission, so the refusal below can come only from the
    // file type.
    ASSERT_EQ(::mkfifo(path("fifo.cfg").c_str(), 0600), 0);
    EXPECT_EQ(readOptionFile(path("fifo.cfg").c_str(), OptionFileOrigin::named).state,
              OptionFileState::unreadable);
    const OptionFileReading reading = readOptionFile(path("fifo.cfg").c_str(), OptionFileOrigin::byDefault);
    EXPECT_EQ(reading.state, OptionFileState::untrusted);
    EXPECT_EQ(reading.why, "it is not a regular file");
}

// Which default file is trusted: the user's own or root's, writable by
// nobody else. A named one is read either way.
TEST_F(OptionFileOnDisk, ADefaultFileMustBeTheUsersOwnAndWritableByNobodyElse) {
    const std::string file = write("mode.cfg", "-A");
    struct Case {
        std::filesystem::perms mode;
        const char* why;  // null: trusted
    };
    using std::filesystem::perms;
    // Each mode lets the owner read, so the named reading below succeeds in every case and the
    // default reading differs by the write bits alone.
    const Case cases[] = {
        {perms::owner_read | perms::owner_write | perms::group_read | perms::others_read, nullptr},
        {perms::owner_read | perms::group_write, "group or others may write it"},
        {perms::owner_read | perms::others_write, "group or others may write it"},
    };
    for (const Case& c : cases) {
        std::filesystem::permissions(file, c.mode);
        const OptionFileReading reading = readOptionFile(file.c_str(), OptionFileOrigin::byDefault);
        EXPECT_EQ(reading.state, c.why ? OptionFileState::untrusted : OptionFileState::taken) << file;
        EXPECT_EQ(reading.why, c.why ? c.why : "");
        EXPECT_EQ(readOptionFile(file.c_str(), OptionFileOrigin::named).state, OptionFileState::taken);
    }
    // The mode checks above have already run and still count when the rest is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users can be made by root only";
    // The last case left the file writable by others; resetting the mode leaves the owner as the
    // only reason to refuse it.
    std::filesystem::permissions(file, perms::owner_read | perms::owner_write);
    // The test runs as root here, so any nonzero user id makes the file another user's.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    const OptionFileReading reading = readOptionFile(file.c_str(), OptionFileOrigin::byDefault);
    EXPECT_EQ(reading.state, OptionFileState::untrusted);
    EXPECT_EQ(reading.why, "it belongs to another user");
    EXPECT_EQ(readOptionFile(file.c_str(), OptionFileOrigin::named).state, OptionFileState::taken);
}

}  // namespace
}  // namespace zeljixo
