// The option file and its merge with the command line, as a user meets them:
// zeljixo run in a directory with an option file, asked with -VERBOSE or
// -GENERIC to echo the merged vector before it starts the kernel. Only the
// echo at the start of the standard output is looked at.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/temp_dir.h"
#include "tests/e2e/user_run.h"

namespace zeljixo::test {
namespace {

namespace fs = std::filesystem;

// The default program for run(); one test passes a copy of it instead.
const fs::path kProgram = ZELJIXO_PROGRAM;

// The echo of a vector whose entry 0 is "zeljixo".
std::string echo(const std::string& qxPath, const std::vector<std::string>& entries) {
    std::string text = "QXPATH=" + qxPath + "\nResulting command arguments:\n0:zeljixo\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += std::to_string(i + 1) + ":" + entries[i] + "\n";
    }
    return text + "\n";
}

class OptionFileTest : public ::testing::Test {
protected:
    // name is taken relative to the test's directory, and missing directories such as sub are
    // made. An existing file is overwritten. Binary mode writes the bytes as given, which the CR
    // LF case relies on.
    void writeFile(const fs::path& name, const std::string& content) {
        const fs::path path = directory_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    RunResult run(const std::vector<std::string>& arguments,
                  const fs::path& program = kProgram) const {
        RunOptions options = userRun(directory_, arguments);
        // Set for every run made here, so a GRIDWORK from elsewhere does not count.
        options.environment["GRIDWORK"] = (directory_ / "work").string();
        // A start that hangs is ended after this time and shows up as timedOut, which the FIFO
        // test checks.
        options.timeout = std::chrono::seconds(20);
        return runProgram(program, options);
    }

    // The program's output starts with the echo.
    void expectEcho(const RunResult& result, const std::string& expected) const {
        // An output shorter than expected is compared as it is and fails, without an exception.
        EXPECT_EQ(result.standardOutput.substr(0, expected.size()), expected) << describe(result);
    }

    TempDir directory_;
};

// file and arguments are the input, qxPath and vector the expected echo. A null file means that
// none exists, which is not the same as an empty one. vector leaves out entry 0, which echo()
// adds.
struct EchoCase {
    const char* name;
    const char* file;  // ZELJIXO.CFG; null: none
    std::vector<std::string> arguments;
    std::string qxPath;
    std::vector<std::string> vector;
};

TEST_F(OptionFileTest, EchoesTheMergedVector) {
    // In the first case -GRIDWORK /a opens the vector; the later -GRIDWORK /b only replaces its
    // value, so /b stands before -GRIDJOBNAME, and -VERBOSE from the command line is added at the
    // end. In the -GRIDZELOPTS case the file's -x counts as an option of its own because it begins
    // with '-'. The command line's value holds blanks, so it becomes the value of -GRIDZELOPTS,
    // and -x stays behind it.
    const EchoCase cases[] = {
        {"an option given twice keeps its first place and last value",
         "-GRIDWORK /a\n-GRIDJOBNAME j\n-GRIDWORK /b\n", {"-VERBOSE"}, "",
         {"-GRIDWORK", "/b", "-GRIDJOBNAME", "j", "-VERBOSE"}},
        {"a bare option on the command line drops the file's value", "-GRIDJOBNAME night\n",
         {"-GRIDJOBNAME", "-VERBOSE"}, "", {"-GRIDJOBNAME", "-VERBOSE"}},
        {"a bare option in both stays once", "-GRIDWAIT\n", {"-GRIDWAIT", "-VERBOSE"}, "",
         {"-GRIDWAIT", "-VERBOSE"}},
        {"the command line's value wins", "-GRIDWORK /file\n-GRIDWAIT\n",
         {"-gridwork", "/line", "-GENERIC"}, "", {"-GRIDWORK", "/line", "-GRIDWAIT", "-GENERIC"}},
        {"quoted values stay one entry with their quotes",
         "-GRIDOPTS (queue=night a)\n-GRIDJOBNAME \"two\nlines\"\n-VERBOSE\n", {}, "",
         {"-GRIDOPTS", "(queue=night a)", "-GRIDJOBNAME", "\"two lines\"", "-VERBOSE"}},
        {"-QXPATH in the file sets QXPATH without the quotes",
         "-QXPATH \"/opt/my dir\"\n-VERBOSE\n", {}, "/opt/my dir", {"-VERBOSE"}},
        {"-GRIDLIBPATH on the command line overrides it", "-QXPATH /file/qx\n",
         {"-GRIDLIBPATH", "/line/qx", "-VERBOSE"}, "/line/qx", {"-VERBOSE"}},
        {"without an option file the command line alone folds", nullptr,
         {"-GRIDWORK", "/a", "-GRIDWORK", "/b", "-QXPATH", "/q", "-VERBOSE"}, "/q",
         {"-GRIDWORK", "/b", "-VERBOSE"}},
        {"the last word without a line end", "-GRIDWAIT\n-VERBOSE", {}, "",
         {"-GRIDWAIT", "-VERBOSE"}},
        {"a value that begins with '-' is an option", nullptr,
         {"-GRIDJOBNAME", "-x", "-VERBOSE"}, "", {"-GRIDJOBNAME", "-x", "-VERBOSE"}},
        {"comments are dropped; a word before one is taken as it is",
         "/* defaults */ -QXPATH -GRIDWAIT/* no value */ /p\n-GENERIC /* end", {}, "/p",
         {"-GRIDWAIT", "-GENERIC"}},
        {"-GRIDCONFIG as the last word: the marker, no file",
         "-GRIDWORK /never\n", {"-VERBOSE", "-GRIDCONFIG"}, "", {"-GRIDOPTERR", "-VERBOSE"}},
        {"a named file that is not there", "-GRIDWORK /never\n",
         {"-GRIDCONFIG", "none.cfg", "-VERBOSE"}, "", {"-GRIDOPTERR", "-VERBOSE"}},
        {"the passwords' values are hidden", nullptr,
         {"-METAPASS", "secret1", "-GRIDPASSWORD", "secret2", "-VERBOSE"}, "",
         {"-METAPASS", "********", "-GRIDPASSWORD", "********", "-VERBOSE"}},
        {"a password that begins with '-' is a value, and hidden", "-GRIDPASSWORD -old\n",
         {"-GRIDPASSWORD", "-s3cret", "-METAPASS=s3cret", "-VERBOSE"}, "",
         {"-GRIDPASSWORD", "********", "-METAPASS=********", "-VERBOSE"}},
        {"-set pairs of the file and the command line both hold", "-set QXDEBUG 1\n",
         {"-set", "WHICHQX", "abc", "-VERBOSE"}, "", {"-set", "QXDEBUG", "1", "-set", "WHICHQX", "abc", "-VERBOSE"}},
        {"CR LF is one line end", "-GRIDJOBNAME \"two\r\nlines\"\r\n-VERBOSE\r\n", {}, "",
         {"-GRIDJOBNAME", "\"two lines\"", "-VERBOSE"}},
        {"a value with a blank is a value, whatever it begins with", "-GRIDZELOPTS -x\n",
         {"-GRIDZELOPTS", "-nonews -memsize 1G", "-VERBOSE"}, "",
         {"-GRIDZELOPTS", "-nonews -memsize 1G", "-x", "-VERBOSE"}},
        {"control characters are shown escaped", nullptr, {"-GRIDJOBNAME", "a\x1B[2J\nb", "-VERBOSE"}, "",
         {"-GRIDJOBNAME", "a\\x1B[2J\\nb", "-VERBOSE"}},
    };
    for (const EchoCase& c : cases) {
        // All cases fail on the same line in expectEcho(), so the trace is what tells them apart.
        SCOPED_TRACE(c.name);
        if (c.file != nullptr) {
            writeFile("ZELJIXO.CFG", c.file);
        } else {
            // The cases share one directory, so the file of the case before must go. Removing a
            // file that is not there is no error.
            fs::remove(directory_ / "ZELJIXO.CFG");
        }
        expectEcho(run(c.arguments), echo(c.qxPath, c.vector));
    }
}

TEST_F(OptionFileTest, ReadsTheNamedFileOrTheLowerCaseDefault) {
    writeFile("sub/my.cfg", "-GRIDWORK /named\n");
    writeFile("zeljixo.cfg", "-GRIDWORK /lower\n");
    // zeljixo.cfg exists as well, but its /lower must not appear: a named file takes the place of
    // the default one and is not merged with it.
    expectEcho(run({"-GRIDCONFIG", "sub/my.cfg", "-VERBOSE"}),
               echo("", {"-GRIDWORK", "/named", "-VERBOSE"}));
    expectEcho(run({"-VERBOSE"}), echo("", {"-GRIDWORK", "/lower", "-VERBOSE"}));
    // The lower-case file stays in place, so the last run shows that the upper-case name wins when
    // both exist.
    writeFile("ZELJIXO.CFG", "-GRIDWORK /upper\n");
    expectEcho(run({"-VERBOSE"}), echo("", {"-GRIDWORK", "/upper", "-VERBOSE"}));
}

TEST_F(OptionFileTest, RefusesAFileBeyondItsLimitsAsUnreadable) {
    std::string tooMany;
    // With -QXPATH and its value this makes 644 words, each of them short, so only their number
    // can be the reason for the refusal.
    for (int i = 0; i < 642; ++i) tooMany += "w" + std::to_string(i) + "\n";
    // Both files begin with a valid -QXPATH. The echo must still show an empty QXPATH, so nothing
    // read before the limit was passed may be kept. The first file breaks the limit by the length
    // of one value, 4096 characters, one more than the value accepted below.
    const std::string files[] = {
        "-QXPATH /from/file\n-GRIDJOBNAME " + std::string(4096, 'j') + "\n",
        "-QXPATH /from/file\n" + tooMany,
    };
    for (const std::string& content : files) {
        writeFile("ZELJIXO.CFG", content);
        // -GRIDOPTERR is the marker that stands in for the file's options; the command line's own
        // options follow it.
        expectEcho(run({"-VERBOSE"}), echo("", {"-GRIDOPTERR", "-VERBOSE"}));
    }
    // Right at the limits the file is taken whole.
    writeFile("ZELJIXO.CFG", "-GRIDJOBNAME " + std::string(4095, 'j') + "\n");
    expectEcho(run({"-VERBOSE"}), echo("", {"-GRIDJOBNAME", std::string(4095, 'j'), "-VERBOSE"}));
}

TEST_F(OptionFileTest, NoEchoUnlessAsked) {
    // Neither word asks for the echo: -VERBOSE stands in quotes, and -GENERIC touches the comment
    // after it. With a blank before the comment, as in a case above, -GENERIC does ask for it.
    writeFile("ZELJIXO.CFG", "-GRIDWORK /a\n\"-VERBOSE\"\n-GENERIC/* before a comment */\n");
    const RunResult result = run({});
    EXPECT_FALSE(result.standardOutput.starts_with("QXPATH=")) << describe(result);
    EXPECT_EQ(result.standardOutput.find("Resulting command arguments:"), std::string::npos);
}

TEST_F(OptionFileTest, EchoesEvenWhenTheStartFails) {
    // The program alone, with no kernel beside it: the start fails after the echo.
    TempDir alone;
    const fs::path program = alone / "zeljixo";
    // The copy keeps the attributes of the file, so it can be run like the original.
    fs::copy_file(kProgram, program);
    writeFile("ZELJIXO.CFG", "-GRIDWORK /a\n-GRIDWORK /b\n-GRIDWAIT -GRIDWAIT\n");
    // Only the program comes from the other directory; the run still takes place in directory_,
    // where the option file is.
    const RunResult result = run({"-VERBOSE"}, program);
    EXPECT_EQ(result.exitStatus, 1) << describe(result);
    // The whole output is compared, not just its start, so nothing may be printed after the echo
    // when the start fails. Both repeated options are folded: /b replaces /a, and -GRIDWAIT stays
    // once.
    EXPECT_EQ(result.standardOutput, echo("", {"-GRIDWORK", "/b", "-GRIDWAIT", "-VERBOSE"}));
    // Folded words are never copied, so nothing of the merge leaks (in a build
    // with the leak checker, a leak would show with its allocating frames).
    for (const char* frame : {"/qxext/src/option_", "dupArgString"}) {
        EXPECT_EQ(result.standardError.find(frame), std::string::npos) << result.standardError;
    }
}

// --- option files that someone else could have written ------------------------

const char* const kIgnoredNotice = "zeljixo: the option file ZELJIXO.CFG is ignored: ";

class PlantedOptionFile : public OptionFileTest {
protected:
    // ZELJIXO.CFG with a QXPATH of its own and the echo asked for.
    fs::path plant(uid_t owner, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read | fs::perms::others_read) {
        writeFile("ZELJIXO.CFG", "-QXPATH /planted -GRIDWORK /planted -VERBOSE\n");
        const fs::path file = directory_ / "ZELJIXO.CFG";
        // Set on every call, because overwriting a file leaves its mode as it was; a second call
        // would otherwise keep the mode of the first.
        fs::permissions(file, mode);
        if (owner != ::geteuid() && ::chown(file.c_str(), owner, owner) != 0) ADD_FAILURE() << "chown";
        return file;
    }

    // The program run as another user, from a directory that user may enter.
    RunResult runAs(uid_t user, const std::vector<std::string>& arguments) const {
        // The two rights are added to those the directory has, so its owner keeps access. This
        // goes past run(), so neither its GRIDWORK nor its timeout applies here.
        fs::permissions(directory_.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        return runAsUser(user, kProgram, userRun(directory_, arguments));
    }
};

// Its -QXPATH would choose where the kernel is loaded from.
TEST_F(PlantedOptionFile, OneThatOthersMayWriteIsIgnoredAndNamed) {
    // The modes are 0620 and 0602: either right to write is enough on its own to have the file
    // ignored.
    for (const fs::perms writable : {fs::perms::group_write, fs::perms::others_write}) {
        plant(::geteuid(), fs::perms::owner_read | fs::perms::owner_write | writable);
        // -VERBOSE has to come from the command line, since the one in the ignored file does not
        // count. -help lets the run end with status 0, which shows that an ignored file is a
        // notice and not a failure.
        const RunResult result = run({"-VERBOSE", "-help"});
        EXPECT_EQ(result.exitStatus, 0) << describe(result);
        EXPECT_EQ(result.standardError, std::string(kIgnoredNotice) + "group or others may write it\n");
        // The empty QXPATH and the missing -GRIDWORK show that nothing of the file was taken.
        expectEcho(result, echo("", {"-VERBOSE", "-help"}));
    }
}

TEST_F(PlantedOptionFile, OneOfAnotherUserIsIgnoredButRootsIsTaken) {
    // Must come before plant(), since giving a file to another user needs root.
    if (!canRunAsAnotherUser()) GTEST_SKIP() << "only root can plant another user's file and run as that user";
    plant(kNobody);
    RunResult result = run({"-VERBOSE", "-help"});
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    EXPECT_EQ(result.standardError, std::string(kIgnoredNotice) + "it belongs to another user\n");
    expectEcho(result, echo("", {"-VERBOSE", "-help"}));

    // Root's file is trusted by every user.
    plant(0);
    result = runAs(kNobody, {"-help"});
    EXPECT_EQ(result.standardError, "") << describe(result);
    EXPECT_TRUE(result.standardOutput.starts_with("QXPATH=/planted\n")) << describe(result);

    // A file named on the command line is the user's own choice.
    plant(kNobody);
    // The same file name as the default, but given by -GRIDCONFIG, so the check of the owner does
    // not apply and no notice is expected.
    result = run({"-GRIDCONFIG", "ZELJIXO.CFG", "-help"});
    EXPECT_EQ(result.standardError, "") << describe(result);
    // The -VERBOSE behind this echo stands only in the file, so the echo alone shows that the file
    // was read.
    EXPECT_TRUE(result.standardOutput.starts_with("QXPATH=/planted\n")) << describe(result);
}

// A FIFO would hold the start up for ever: a default one is ignored, a named
// one cannot be read.
TEST_F(PlantedOptionFile, AFifoDoesNotHoldTheStartUp) {
    // The FIFO belongs to the user of the test and has mode 0600, so neither its owner nor its
    // mode can be the reason for ignoring it, only its type.
    ASSERT_EQ(::mkfifo((directory_ / "ZELJIXO.CFG").c_str(), 0600), 0);
    // Nothing ever writes to the FIFO, so a plain open for reading would wait until the timeout in
    // run().
    RunResult result = run({"-VERBOSE", "-help"});
    EXPECT_FALSE(result.timedOut) << describe(result);
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    EXPECT_EQ(result.standardError, std::string(kIgnoredNotice) + "it is not a regular file\n");

    // A named FIFO gives the same marker as a named file that does not exist, and the start goes
    // on to the echo.
    result = run({"-GRIDCONFIG", "ZELJIXO.CFG", "-VERBOSE"});
    EXPECT_FALSE(result.timedOut) << describe(result);
    expectEcho(result, echo("", {"-GRIDOPTERR", "-VERBOSE"}));
}

}  // namespace
}  // namespace zeljixo::test
