// Setting a job up: its directories, the copies, the stage-in list, the
// log path and the job record, and what each failure logs and leaves.
#include "qxext/src/qxejixo/job_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qxext/src/qxejixo/testing/open_session.h"
#include "qxext/src/qxejixo/testing/service_harness.h"
#include "qxext/src/qxejixo/user_identity.h"

namespace zeljixo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::entriesOf;
using testing::fileText;
using testing::jobDirectoryName;
using testing::makeFile;
using testing::OpenSession;
using testing::ServiceHarness;

// Turns a length-and-pointer text into a std::string, so that a failed comparison prints something
// readable.
std::string text(const WideText& value) { return ServiceHarness::utf8(value); }

// Lines that the harness's spy and recordInContext put in the task context.
const std::string kPending = "Input or output on earlier failed: pending";
::testing::Matcher<const std::string&> moduleLine() { return HasSubstr("failed: the test said so"); }

// Follows the plain path of a program job from end to end: the copy, the log path, the job record,
// the option word and the full log. Staging, input files and restart are left out, so their traces
// must be missing as well.
TEST(JobSetup, AProgramJobGetsItsDirectoriesItsCopyAndItsRecord) {
    ServiceHarness harness;
    const fs::path program = makeFile(harness, "src/prog.sh", "echo from prog\n");
    harness.request().gridSubmitPgm = harness.text(program.string());
    harness.request().gridJobOpts = harness.text("-q fast");
    // The request is filled before this line because opening the session already works with it;
    // setUp() below then runs the routine under test on the opened session and its spec.
    OpenSession open(harness);
    ASSERT_EQ(open.status, 0u);

    ASSERT_EQ(open.setUp(), 0u) << harness.logDump();
    const fs::path jobDirectory = harness.userDirectory() / jobDirectoryName(harness, "prog");
    EXPECT_EQ(text(open.session.jobDirectory), jobDirectory.string());
    // The whole directory is compared, so this also shows that no log file was made and that no
    // stage-in list appears without a stage command.
    EXPECT_THAT(entriesOf(jobDirectory), ElementsAre("prog.sh"));
    EXPECT_EQ(fileText(jobDirectory / "prog.sh"), "echo from prog\n");
    // The log file's path only: the job makes the file.
    EXPECT_EQ(text(open.session.jobLogFile), (jobDirectory / "prog.log").string());
    EXPECT_EQ(text(open.spec.specJobName), "prog");
    EXPECT_EQ(text(open.spec.jobOptions), "-q fast");
    // Compares the pointers, not the characters: the same text at another address shows that the
    // record does not lean on the request.
    EXPECT_NE(open.spec.jobOptions.text, harness.request().gridJobOpts.text) << "a pool copy";
    // An exact comparison, so a restart flag set by mistake would fail here too.
    EXPECT_EQ(open.spec.specFlags, kJobSpecHasArguments);
    ASSERT_NE(open.spec.argumentText.text, nullptr);
    EXPECT_EQ(open.spec.argumentText.text[open.spec.argumentText.length], u'\0');

    // Every file-module call of the set-up carries the option word 1, and it stays set.
    for (const testing::FileCall& call : harness.files.calls) EXPECT_EQ(call.option, 1) << call.operation;
    // The set-up leaves the word at 1 for the calls that follow it on the same session.
    EXPECT_EQ(open.session.fileCallContext.option, 1);
    // The whole log is compared. The first pair comes from opening the session, the rest from the
    // set-up, with its exit line last. A new debug line anywhere on this path has to be added
    // here.
    EXPECT_THAT(harness.log(),
                ElementsAre(testing::LogLine{"DEBUG", "qxejixo.getGridInfoFromMetadata: Enter"},
                            testing::LogLine{"DEBUG", "qxejixo.getGridInfoFromMetadata: Exit, status=0x0"},
                            testing::LogLine{"DEBUG", "qxejixo.setupJobInfoForLaunch: Enter"},
                            testing::LogLine{"DEBUG", "qxejixo.setupJobInfoForLaunch: Copying \"" +
                                                          program.string() + "\" to \"" +
                                                          (jobDirectory / "prog.sh").string() + "\"."},
                            testing::LogLine{"DEBUG", "qxejixo.setupJobInfoForLaunch: Exit, status=0x0"}));
}

// A command job has no program to check, split or copy, so its directory stays empty and neither
// splitPath nor copyPath is called. The default job name is in capitals and the log name in small
// letters, and both are checked.
TEST(JobSetup, ACommandJobCopiesNothingAndLogsToRuncmd) {
    ServiceHarness harness;
    harness.request().gridRunCmd = harness.text("echo hi");
    OpenSession open(harness);
    ASSERT_EQ(open.setUp(), 0u) << harness.logDump();
    const fs::path jobDirectory = harness.userDirectory() / jobDirectoryName(harness, "RUNCMD");
    EXPECT_THAT(entriesOf(jobDirectory), IsEmpty());
    EXPECT_EQ(text(open.session.jobLogFile), (jobDirectory / "runcmd.log").string());
    EXPECT_EQ(harness.files.count("copyPath"), 0);
    EXPECT_EQ(harness.files.count("splitPath"), 0);
    EXPECT_EQ(harness.files.count("openFile"), 0) << "no stage command, no stage-in list";
}

TEST(JobSetup, TheJobNameComesFromTheOptionElseTheProgramElseRuncmd) {
    // Program and job name are crossed so that the two rules can be told apart: the job name
    // changes with the option, while the log file follows the kind of job. In the second row they
    // differ, nightly beside prog.log.
    const struct {
        bool program;
        const char* jobName;  // null: GRIDJOBNAME not given
        const char* expected;
        const char* logFile;
    } cases[] = {
        {true, nullptr, "prog", "prog.log"},
        {true, "nightly", "nightly", "prog.log"},
        {false, nullptr, "RUNCMD", "runcmd.log"},
        {false, "adhoc", "adhoc", "runcmd.log"},
    };
    // A fresh harness for each row gives each its own GRIDWORK, so rows cannot meet in one
    // directory although the clock shows the same time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ServiceHarness harness;
        if (c.program) {
            harness.request().gridSubmitPgm = harness.text(makeFile(harness, "prog.sh").string());
        } else {
            harness.request().gridRunCmd = harness.text("date");
        }
        if (c.jobName != nullptr) harness.request().gridJobName = harness.text(c.jobName);
        OpenSession open(harness);
        ASSERT_EQ(open.setUp(), 0u) << harness.logDump();
        const fs::path jobDirectory = harness.userDirectory() / jobDirectoryName(harness, c.expected);
        EXPECT_TRUE(fs::is_directory(jobDirectory));
        EXPECT_EQ(text(open.spec.specJobName), c.expected);
        EXPECT_EQ(text(open.session.jobLogFile), (jobDirectory / c.logFile).string());
    }
}

TEST(JobSetup, TheStampsMillisecondIsRoundedFromTheClocksSeconds) {
    // Each of these seconds values is held just below its millisecond, so
    // a cut would lose one (5.123 is 5.12299...).
    const struct {
        // The clock takes whole milliseconds here, and the set-up sees them as a fraction of a
        // second. The rows cover small and large values, the zero, and 59.999, where the second
        // must not tip over into 60.
        std::uint16_t second, millisecond;
        const char* stamp;
    } cases[] = {
        {5, 123, "2026-12-18_09.30.05.123"}, {1, 1, "2026-12-18_09.30.01.001"},
        {15, 7, "2026-12-18_09.30.15.007"},  {59, 999, "2026-12-18_09.30.59.999"},
        {0, 0, "2026-12-18_09.30.00.000"},
    };
    // One harness serves the whole table. The stamps differ from row to row, so each set-up gets a
    // directory of its own beside the earlier ones.
    ServiceHarness harness;
    harness.request().gridRunCmd = harness.text("date");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        harness.now.second = c.second;
        harness.now.millisecond = c.millisecond;
        OpenSession open(harness);
        ASSERT_EQ(open.setUp(), 0u) << harness.logDump();
        // Takes the last part of the session's path, so the check covers the name as it was
        // formatted and not one put together by the harness's helper.
        const std::string name = fs::path(text(open.session.jobDirectory)).filename().string();
        EXPECT_EQ(name, std::string("ZELJIXO-") + c.stamp + "_RUNCMD");
        // The job name starts at a fixed place, which the scan relies on.
        EXPECT_EQ(name.find("RUNCMD"), 32u);
    }
}

// The harness's clock stands still between the two set-ups, so both format the same directory name
// and the second one runs into the first one's directory.
TEST(JobSetup, ASecondSetUpOfOneJobNameInOneMillisecondFailsAndLeavesTheFirstAlone) {
    ServiceHarness harness;
    harness.request().gridSubmitPgm = harness.text(makeFile(harness, "prog.sh", "first\n").string());
    // Worked out before the clock is moved further down, so it goes on naming the first set-up's
    // directory.
    const fs::path jobDirectory = harness.userDirectory() / jobDirectoryName(harness, "prog");
    {
        OpenSession first(harness);
        ASSERT_EQ(first.setUp(), 0u) << harness.logDump();
    }
    // Marks where the second set-up's log begins, so that lines of the first one are not counted
    // as its errors.
    const std::size_t linesBefore = harness.log().size();
    {
        OpenSession second(harness);
        EXPECT_EQ(second.setUp(), qx::kFileExists);
        // The session holds the path even though the directory was refused: makeJobDirectory
        // records it before it tries to create it.
        EXPECT_EQ(text(second.session.jobDirectory), jobDirectory.string());
    }
    const auto log = harness.log();
    std::vector<std::string> errors;
    for (std::size_t i = linesBefore; i < log.size(); ++i)
        if (log[i].level == "ERROR") errors.push_back(log[i].text);
    // What the file module recorded comes out first, then the set-up's own line.
    EXPECT_THAT(errors, ElementsAre(jobDirectory.string() + " already exists.",
                                    "Cannot create GRIDWORK directory \"" + jobDirectory.string() + "\"."));
    EXPECT_THAT(entriesOf(jobDirectory), ElementsAre("prog.sh"));
    EXPECT_EQ(fileText(jobDirectory / "prog.sh"), "first\n");
    // The count covers both set-ups. One copy in total, together with the unchanged content, shows
    // that the second one stopped before it touched the program.
    EXPECT_EQ(harness.files.count("copyPath"), 1) << "the second copied nothing";

    // A millisecond later the same name is a new directory.
    harness.now.millisecond += 1;
    // One millisecond is enough for a new name, so two job directories now lie side by side under
    // the same user directory.
    OpenSession third(harness);
    EXPECT_EQ(third.setUp(), 0u);
    EXPECT_EQ(entriesOf(harness.userDirectory()).size(), 2u);
}

TEST(JobSetup, TheUserDirectoryIsTheUserNameCutAt255UnitsThenBeforeTheAt) {
    // A name of exactly the greatest length, used both as an input's first part and as the
    // expected result.
    const std::string a255(255, 'a');
    const struct {
        std::string user;
        std::string directory;
    } cases[] = {
        {"tester", "tester"},
        {"alice@example.com", "alice"},
        {"bob@one@two", "bob"},
        {std::string(300, 'a'), a255},
        // The cut comes first: an at sign beyond the 255th unit is not looked for.
        {a255 + "@example.com", a255},
        {std::string(250, 'b') + "@x", std::string(250, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user.substr(0, 20));
        ServiceHarness harness;
        // Widens the characters one by one, which is enough because the names in the table are
        // plain ASCII.
        harness.userName = std::u16string(c.user.begin(), c.user.end());
        harness.request().gridRunCmd = harness.text("date");
        OpenSession open(harness);
        ASSERT_EQ(open.setUp(), 0u) << harness.logDump();
        // The user directory must be the single entry under GRIDWORK, so a second directory under
        // the uncut name would be noticed.
        EXPECT_THAT(entriesOf(harness.work()), ElementsAre(c.directory));
        EXPECT_EQ(text(open.session.jobDirectory),
                  (harness.work() / c.directory / jobDirectoryName(harness, "RUNCMD")).string());
        // Asks the function directly as well, so that a wrong rule can be told from a wrong use of
        // it in the set-up.
        EXPECT_EQ(ServiceHarness::utf8(userDirectoryName({harness.userName.c_str(),
                                                          static_cast<std::int64_t>(harness.userName.size())})),
                  c.directory);
    }
}

// Looks at the calls and not just at the outcome: the first job of a user asks and creates, the
// next asks and checks the owner.
TEST(JobSetup, TheUserDirectoryIsMadeOnceAndItsOwnerCheckedWhenItWasThere) {
    ServiceHarness harness;
    harness.request().gridRunCmd = harness.text("date");
    // The calls are matched on the exact path, so the trailing separator that the set-up gives the
    // user directory has to be there. Without it the filter below would find nothing.
    const std::u16string userDirectory = harness.text(harness.userDirectory().string() + "/").text;
    // Picks out the operations on one path in the order they were made; the calls for GRIDWORK and
    // for the job directory, which carry other paths, drop out.
    const auto callsOn = [&](const std::u16string& path) {
        std::vector<std::string> operations;
        for (const testing::FileCall& call : harness.files.calls)
            if (call.path == path) operations.push_back(call.operation);
        return operations;
    };
    {
        OpenSession first(harness);
        ASSERT_EQ(first.setUp(), 0u);
    }
    EXPECT_THAT(callsOn(userDirectory), ElementsAre("checkExists", "createDirectory"));
    // Forgets the first set-up's calls, so the second list starts empty.
    harness.files.calls.clear();
    // Without the step the second set-up would fail on the job directory that the first one made.
    harness.now.millisecond += 1;
    {
        OpenSession second(harness);
        ASSERT_EQ(second.setUp(), 0u);
    }
    EXPECT_THAT(callsOn(userDirectory), ElementsAre("checkExists", "checkOwner"));
}

TEST(JobSetup, AUserDirectoryThatBelongsToSomeoneElseIsRefused) {
    ServiceHarness harness;
    harness.request().gridRunCmd = harness.text("date");
    // The directory has to be there beforehand: the owner is asked for only when the existence
    // check succeeds.
    fs::create_directory(harness.userDirectory());
    // Makes the first owner check fail with the status of a foreign directory, so the test needs
    // no second user on the machine.
    harness.files.failNth("checkOwner", 1, qx::kFileNotOwned);
    OpenSession open(harness);
    EXPECT_EQ(open.setUp(), qx::kFileNotOwned);
    const std::string userDirectory = harness.userDirectory().string() + "/";
    // First comes the file module's line, matched by the directory's path alone, then the set-up's
    // own line, which is the same as for a failed creation.
    EXPECT_THAT(harness.logTexts("ERROR"),
                ElementsAre(HasSubstr(userDirectory), "Cannot create GRIDWORK directory \"" + userDirectory + "\"."));
    EXPECT_THAT(entriesOf(harness.userDirectory()), IsEmpty()) << "no job directory in it";
    // Neither the user directory nor a job directory may be created after the refusal.
    EXPECT_EQ(harness.files.count("createDirectory"), 0);
}

TEST(JobSetup, AJobNameThatCouldLeaveTheUserDirectoryIsRefusedBeforeAnythingIsMade) {
    // Covers both separators, a leading one, and two dots alone, in a path and in the middle of a
    // name. The last, x..y, leads nowhere by itself but is refused because the rule looks for the
    // two dots anywhere.
    for (const char* name : {"a/b", "/abs", "a\\b", "..", "../../up", "x..y"}) {
        SCOPED_TRACE(name);
        ServiceHarness harness;
        harness.request().gridRunCmd = harness.text("date");
        harness.request().gridJobName = harness.text(name);
        OpenSession open(harness);
        // Written as a number, so that a change of the constant's value shows up here and does not
        // pass along with the code.
        EXPECT_EQ(open.setUp(), 0x82FFD82Au);
        EXPECT_THAT(harness.logTexts("ERROR"), ElementsAre("Cannot format the grid work directory path name."));
        EXPECT_THAT(entriesOf(harness.work()), IsEmpty());
        EXPECT_EQ(harness.files.count("createDirectory"), 0);
        // The name is judged before it is copied, so the job record has no text for it.
        EXPECT_EQ(open.spec.specJobName.text, nullptr);
    }
}

TEST(JobSetup, AGridWorkEndingInASeparatorIsNotNormalised) {
    ServiceHarness harness;
    harness.request().gridRunCmd = harness.text("date");
    // The separator added here meets the one in the path format. The expected path has two in a
    // row, which shows that the value goes in as it was given.
    harness.request().gridWork = harness.text(harness.work().string() + "/");
    OpenSession open(harness);
    ASSERT_EQ(open.setUp(), 0u) << harness.logDump();
    EXPECT_EQ(text(open.session.jobDirectory),
              harness.work().string() + "//tester/" + jobDirectoryName(harness, "RUNCMD"));
    // The same directory is reached through the path with single separators, since the file system
    // reads the doubled one as one.
    EXPECT_TRUE(fs::is_directory(harness.userDirectory() / jobDirectoryName(harness, "RUNCMD")));
}

// --- GRIDFILESIN ---------------------------------------------------------------

class InputFiles : public ::testing::Test {
protected:
    // Each input file holds its own name as its content, so a copy that landed under the wrong
    // name would show. One of the three has no extension. Program and stage command are set for
    // the whole group, which is why prog.sh leads the expected stage-in lists.
    InputFiles() {
        for (const char* name : {"a.txt", "b.dat", "c"}) files.push_back(makeFile(harness, name, name).string());
        harness.request().gridSubmitPgm = harness.text(makeFile(harness, "prog.sh").string());
        harness.request().gridStageCmd = harness.text("scp");
    }
    // To be called before the session is opened. A second call puts a fresh value in place of one
    // whose commas a set-up has already overwritten.
    void given(const std::string& list) { harness.request().gridFilesIn = harness.text(list); }
    // Worked out anew at each call from the harness's clock, so it follows a test that moves the
    // millisecond on.
    fs::path jobDirectory() const { return harness.userDirectory() / jobDirectoryName(harness, "prog"); }
    std::string stageList() const { return fileText(jobDirectory() / "zeljixo.stagein.files"); }

    ServiceHarness harness;
    std::vector<std::string> files;
};

// The files are given as c, a.txt, b.dat, which is not their sorted order. The directory listing
// comes out sorted, so it is the stage-in list that shows the order in which the items were
// handled.
TEST_F(InputFiles, ThreeFilesAreCopiedAndListedAfterTheProgramInListOrder) {
    given(files[2] + "," + files[0] + "," + files[1]);
    OpenSession open(harness);
    ASSERT_EQ(open.setUp(), 0u) << harness.logDump();
    EXPECT_THAT(entriesOf(jobDirectory()), ElementsAre("a.txt", "b.dat", "c", "prog.sh", "zeljixo.stagein.files"));
    EXPECT_EQ(fileText(jobDirectory() / "b.dat"), "b.dat");
    // The file module stores each record as one line.
    EXPECT_EQ(stageList(), "prog.sh\nc\na.txt\nb.dat\n");
    // The commas of the option value became NULs where it lies.
    const WideText& value = harness.request().gridFilesIn;
    // The value keeps its length and its characters apart from the two separators. The view is
    // built with the length because a plain terminated read would stop at the first NUL.
    EXPECT_EQ(std::u16string(value.text, static_cast<std::size_t>(value.length)),
              harness.text(files[2]).text + std::u16string(1, u'\0') + harness.text(files[0]).text +
                  std::u16string(1, u'\0') + harness.text(files[1]).text);
}

// The empty item ends the list with success and is not skipped: in the second row b.dat comes
// after the gap and is left uncopied. With the trailing comma nothing follows, so both files
// arrive.
TEST_F(InputFiles, AnEmptyItemEndsTheListWithoutAnError) {
    const struct {
        const char* what;
        std::string list;
        std::vector<std::string> copied;
    } cases[] = {
        {"a leading comma", "," + files[0], {}},
        {"two commas in a row", files[0] + ",," + files[1], {"a.txt"}},
        {"a trailing comma", files[0] + "," + files[1] + ",", {"a.txt", "b.dat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share the fixture's harness and so one user directory; the step gives each
        // set-up a new job directory.
        harness.now.millisecond += 1;
        given(c.list);
        OpenSession open(harness);
        ASSERT_EQ(open.setUp(), 0u) << harness.logDump();
        std::vector<std::string> expected = c.copied;
        expected.push_back("prog.sh");
        expected.push_back("zeljixo.stagein.files");
        // Sorted because the listing it is compared with comes out sorted; the records further
        // down keep the order of the list.
        std::sort(expected.begin(), expected.end());
        EXPECT_THAT(entriesOf(jobDirectory()), ElementsAreArray(expected));
        std::string records = "prog.sh\n";
        for (const std::string& name : c.copied) records += name + "\n";
        EXPECT_EQ(stageList(), records);
    }
}

// The missing file stands in the middle, so the test sees both sides of it: the file before it is
// copied and stays, and the one after it is not reached.
TEST_F(InputFiles, AMissingFileHalfWayEndsTheSetUpAndTheEarlierCopiesStay) {
    const std::string missing = (harness.scratch() / "missing.txt").string();
    given(files[0] + "," + missing + "," + files[1]);
    OpenSession open(harness);
    EXPECT_EQ(open.setUp(), qx::kFileNotFound);
    const std::string destination = (jobDirectory() / "missing.txt").string();
    EXPECT_THAT(harness.logTexts("ERROR"),
                ElementsAre("The file or directory " + missing + " does not exist.",
                            "Cannot copy file from \"" + missing + "\" to \"" + destination + "\"."));
    EXPECT_THAT(entriesOf(jobDirectory()), ElementsAre("a.txt", "prog.sh", "zeljixo.stagein.files"));
    // The missing file's record was written before it was looked for; the
    // list is closed with what it had.
    EXPECT_EQ(stageList(), "prog.sh\na.txt\nmissing.txt\n");
    // The set-up returned early, and the list was closed by the destructor and not by a step of
    // its own.
    EXPECT_EQ(harness.files.count("close"), 1);
}

TEST_F(InputFiles, ABlankAfterACommaBelongsToTheNextPath) {
    // The blank is not trimmed: it becomes the first character of the second path, and no file has
    // that name.
    given(files[0] + ", " + files[1]);
    OpenSession open(harness);
    EXPECT_EQ(open.setUp(), qx::kFileNotFound);
    const std::u16string withBlank = u" " + std::u16string(harness.text(files[1]).text);
    std::vector<std::u16string> checked;
    for (const testing::FileCall& call : harness.files.calls)
        if (call.operation == "checkExists") checked.push_back(call.path);
    // The last existence check of the run is the one for this item, since the set-up stops there.
    // It must have been asked with the blank still in front.
    EXPECT_EQ(checked.back(), withBlank);
    // Two blanks before the path: one belongs to the message's wording, the other to the path.
    EXPECT_EQ(harness.logTexts("ERROR").front(), "The file or directory  " + files[1] + " does not exist.");
}

// The list depends on the stage command alone. A command job without input files has nothing to
// record, and the file is still made, with a size of 0.
TEST(JobSetup, AStageCommandWithoutFilesLeavesAnEmptyStageInList) {
    ServiceHarness harness;
    harness.request().gridRunCmd = harness.text("date");
    harness.request().gridStageCmd = harness.text("scp");
    OpenSession open(harness);
    ASSERT_EQ(open.setUp(), 0u) << harness.logDump();
    const fs::path list = harness.userDirectory() / jobDirectoryName(harness, "RUNCMD") / "zeljixo.stagein.files";
    ASSERT_TRUE(fs::is_regular_file(list));
    EXPECT_EQ(fs::file_size(list), 0u);
    // The stage-in list is no marker: no device, records of 2048 units.
    ASSERT_EQ(harness.files.count("openFile"), 1);
    const auto opened = std::find_if(harness.files.calls.begin(), harness.files.calls.end(),
                                     [](const testing::FileCall& call) { return call.operation == "openFile"; });
    // The list is opened in the job directory under its full path, the same one that the test
    // looks up on disk.
    EXPECT_EQ(opened->path, harness.text(list.string()).text);
    EXPECT_EQ(opened->device, std::u16string(8, u'\0'));
    EXPECT_EQ(opened->recordLength, 2048);
    EXPECT_EQ(opened->description, "stage file list file");
    EXPECT_EQ(opened->attributesContext, harness.request().taskContext);
    // No write was made, and yet the list is closed once, as the destructor goes by the open
    // handle and not by the records.
    EXPECT_EQ(harness.files.count("write"), 0);
    EXPECT_EQ(harness.files.count("close"), 1);
}

TEST(JobSetup, AFailedProgramCopyStillWritesItsRecordAndTheCopysStatusDecides) {
    ServiceHarness harness;
    harness.request().gridSubmitPgm = harness.text(makeFile(harness, "prog.sh").string());
    harness.request().gridStageCmd = harness.text("scp");
    // Fails the first copy, which is the program's. The record written after it succeeds and so
    // leaves the copy's status standing.
    harness.files.failNth("copyPath", 1, qx::kFileNoRoom);
    OpenSession open(harness);
    EXPECT_EQ(open.setUp(), qx::kFileNoRoom);
    EXPECT_EQ(fileText(harness.userDirectory() / jobDirectoryName(harness, "prog") / "zeljixo.stagein.files"),
              "prog.sh\n");
}

// --- the workload list ---------------------------------------------------------

TEST(JobSetup, TheRequestedWorkloadJoinsTheServersList) {
    const struct {
        // The rows cover the ways through the step: joined to a list, copied because the server
        // has none, not run at all, and given but empty. In the last the list is still joined,
        // which leaves the comma at the end.
        const char* serverList;
        const char* workload;  // null: GRIDWORKLOAD not given
        const char* expected;
        bool serverText;  // the list is still the server information's own text
    } cases[] = {
        {"normal,long", "huge", "normal,long,huge", false},
        {"", "huge", "huge", false},
        {"normal,long", nullptr, "normal,long", true},
        {"normal,long", "", "normal,long,", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ServiceHarness harness;
        // Widens the literal character by character into the harness's answer, before the session
        // is opened and takes the server information in.
        harness.grid.workloads = std::u16string(c.serverList, c.serverList + std::strlen(c.serverList));
        harness.request().gridRunCmd = harness.text("date");
        if (c.workload != nullptr) harness.request().gridWorkload = harness.text(c.workload);
        OpenSession open(harness);
        ASSERT_EQ(open.setUp(), 0u) << harness.logDump();
        EXPECT_EQ(text(open.spec.workloadList), c.expected);
        // Compares addresses: the list is the server's own text when no workload was asked for,
        // and a new pool text in the other rows.
        EXPECT_EQ(open.spec.workloadList.text == open.session.serverInfo.workloads.text, c.serverText);
    }
}

// --- failures --------------------------------------------------------------------

// A deep directory under the harness's scratch whose path has exactly that
// many units, for paths that no longer fit the set-up's 2048-unit room.
fs::path directoryOfLength(const ServiceHarness& harness, std::size_t length) {
    // A path part gets at most 200 units, because file systems commonly limit one name to 255. The
    // rows need 2042 and 2020: with /tester/ the first makes 2050, too long for the user
    // directory, while the second makes 2028, which fits, and fails when the 36 units of the job
    // directory's name are added.
    fs::path path = harness.scratch();
    while (path.string().size() + 1 < length) {
        const std::size_t left = length - path.string().size() - 1;
        path /= std::string(std::min<std::size_t>(left, 200), 'd');
    }
    fs::create_directories(path);
    return path;
}

// One way to fail. The prepare step runs on a harness whose session is already open, so what it
// changes or makes fail meets the set-up and not the opening.
struct FailureRow {
    const char* what;
    std::function<void(ServiceHarness&)> prepare;
    StatusCode status;
    // The ERROR lines in order: kPending where the earlier context record
    // comes out, "{module}" for the line the failing module recorded;
    // "{work}", "{user}", "{job}" and "{prog}" stand for the paths.
    std::vector<std::string> errors;
};

// The shared starting point of the rows: a program called prog.sh in the scratch directory, which
// expand() assumes for {prog} and for the name in {job}.
void programJob(ServiceHarness& harness) {
    harness.request().gridSubmitPgm = harness.text(makeFile(harness, "prog.sh").string());
}
void withStaging(ServiceHarness& harness) { harness.request().gridStageCmd = harness.text("scp"); }
// Makes in.txt and puts it alone into the list. The row about a missing input file names the same
// path without making the file.
void withInput(ServiceHarness& harness) {
    harness.request().gridFilesIn = harness.text(makeFile(harness, "in.txt", "data").string());
}

// Replaces the names in braces with this harness's paths, which are not known when the table is
// written. The job directory is that of the name prog, so a row with another job name cannot use
// {job}. A name is replaced as often as it occurs.
std::string expand(std::string line, const ServiceHarness& harness) {
    const std::string job = (harness.userDirectory() / jobDirectoryName(harness, "prog")).string();
    const std::pair<std::string, std::string> names[] = {
        {"{job}", job},
        {"{user}", harness.userDirectory().string() + "/"},
        {"{prog}", (harness.scratch() / "prog.sh").string()},
        {"{in}", (harness.scratch() / "in.txt").string()},
    };
    for (const auto& [name, value] : names)
        for (std::size_t at; (at = line.find(name)) != std::string::npos;) line.replace(at, name.size(), value);
    return line;
}

TEST(JobSetupFailures, EachLogsItsMessagesInItsFlushOrderAndReturnsItsStatus) {
    const StatusCode io = qx::kFileIoError;
    // Builds a prepare step that makes the nth call of one operation fail. The count follows the
    // order of the set-up: splitPath and copyPath meet the program first and the input file
    // second, createDirectory the user and then the job directory, and buildPath the program, the
    // log and the input file. Everything is captured by value because the step runs after this
    // call has returned.
    const auto fail = [io](const char* operation, int nth) {
        return [=](ServiceHarness& harness) { harness.files.failNth(operation, nth, io); };
    };
    // The rows follow the order of the set-up's steps. Where kPending is in a row, the step
    // flushes the context at that point of its messages; where it is missing, the step logs
    // without a flush. Both are part of what is checked.
    const FailureRow rows[] = {
        {"the program does not exist",
         [](ServiceHarness& h) { fs::remove(h.scratch() / "prog.sh"); },
         qx::kFileNotFound,
         {"The file or directory {prog} does not exist.", "Cannot find the Zel Program {prog}."}},
        {"the program does not split", fail("splitPath", 1), io,
         {kPending, "{module}", "Cannot split the file name \"{prog}\" into its components."}},
        {"GRIDWORK does not exist",
         [](ServiceHarness& h) { h.request().gridWork = h.text((h.scratch() / "nowhere").string()); },
         0x82FFD81B,
         {"The directory does not exist.",
          "The GRIDWORK shared filesystem location is not specified or specifies an invalid location."}},
        {"no room for the job directory's name",
         [](ServiceHarness& h) { h.failAllocationsAfter(1); }, qx::kOutOfMemory,
         {"Cannot allocate memory for grid work directory path.", kPending}},
        {"the job directory's name does not fit",
         [](ServiceHarness& h) { h.request().gridJobName = h.text(std::string(2048, 'n')); }, 0x803FC0A1,
         {"Cannot format the grid work directory path name."}},
        {"no room for the path", [](ServiceHarness& h) { h.failAllocationsAfter(2); }, qx::kOutOfMemory,
         {"Cannot allocate memory for grid work directory path.", kPending}},
        {"the user directory does not fit",
         [](ServiceHarness& h) { h.request().gridWork = h.text(directoryOfLength(h, 2042).string()); },
         0x803FC0A1, {"Cannot format the grid work directory path name."}},
        {"the user directory cannot be made", fail("createDirectory", 1), io,
         {kPending, "{module}", "Cannot create GRIDWORK directory \"{user}\"."}},
        {"the job directory's path does not fit",
         [](ServiceHarness& h) { h.request().gridWork = h.text(directoryOfLength(h, 2020).string()); },
         0x803FC0A1, {"Cannot format the grid work directory path name."}},
        {"the job directory cannot be made", fail("createDirectory", 2), io,
         {kPending, "{module}", "Cannot create GRIDWORK directory \"{job}\"."}},
        {"no room for the stage-in list's name",
         [](ServiceHarness& h) {
             // The number is how many allocations still succeed. The set-up asks in turn for the
             // job name's copy, the directory name and the path, so with 3 the fourth one fails,
             // which is the stage-in list's buffer when staging is on. A new allocation in an
             // early step would shift the numbers in these rows.
             withStaging(h);
             h.failAllocationsAfter(3);
         },
         qx::kOutOfMemory, {"Cannot allocate memory for grid work directory path.", kPending}},
        {"the stage-in list does not open",
         [=](ServiceHarness& h) {
             withStaging(h);
             fail("openFile", 1)(h);
         },
         io, {kPending, "{module}"}},
        {"the program's destination is not built", fail("buildPath", 1), io,
         {kPending, "{module}",
          "Cannot build the Zel program path in GRIDWORK from the path \"{job}\", the name \"prog\" and the "
          "extension \"sh\"."}},
        {"the program is not copied", fail("copyPath", 1), io,
         {kPending, "{module}", "Cannot copy file from \"{prog}\" to \"{job}/prog.sh\"."}},
        {"the program's record is not written",
         [=](ServiceHarness& h) {
             // The program's record is the first write; its copy went well, so the write's failure
             // alone gives the status.
             withStaging(h);
             fail("write", 1)(h);
         },
         io, {kPending, "{module}"}},
        {"the log path is not built", fail("buildPath", 2), io,
         {kPending, "{module}",
          "Cannot build the Zel log file path in GRIDWORK from the path \"{job}\", the name \"prog\" and the "
          "extension \"log\"."}},
        {"an input file does not split",
         [=](ServiceHarness& h) {
             // The second split is the input file's; the program's own split before it succeeds.
             withInput(h);
             fail("splitPath", 2)(h);
         },
         io, {kPending, "{module}", "Cannot split the file name \"{in}\" into its components."}},
        {"an input file's record is not written",
         [=](ServiceHarness& h) {
             // Both are needed: without staging no record is written, and without an input file
             // there is no second write.
             withInput(h);
             withStaging(h);
             fail("write", 2)(h);
         },
         io, {kPending, "{module}"}},
        {"an input file's destination is not built",
         [=](ServiceHarness& h) {
             // The third path built is the input file's, after those of the program and the log.
             withInput(h);
             fail("buildPath", 3)(h);
         },
         io,
         {kPending, "{module}",
          "Cannot build the Zel program path in GRIDWORK from the path \"{job}\", the name \"in\" and the "
          "extension \"txt\"."}},
        {"an input file does not exist",
         [](ServiceHarness& h) { h.request().gridFilesIn = h.text((h.scratch() / "in.txt").string()); },
         qx::kFileNotFound,
         {"The file or directory {in} does not exist.", "Cannot copy file from \"{in}\" to \"{job}/in.txt\"."}},
        {"an input file is not copied",
         [=](ServiceHarness& h) {
             withInput(h);
             fail("copyPath", 2)(h);
         },
         io, {kPending, "{module}", "Cannot copy file from \"{in}\" to \"{job}/in.txt\"."}},
        {"no room for the remote work directory",
         [](ServiceHarness& h) {
             // The four that succeed are the job name, the directory name, the path and the log
             // path's copy; the fifth is the buffer for the remote path. Without GRIDWORKREM the
             // fifth is the argument text, as the row with the same number further down shows.
             h.request().gridWorkRem = h.text("/remote/work");
             h.failAllocationsAfter(4);
         },
         qx::kOutOfMemory, {"Cannot allocate memory for grid work directory path."}},
        {"the remote work directory does not fit",
         [](ServiceHarness& h) { h.request().gridWorkRem = h.text("/" + std::string(2040, 'r')); }, 0x803FC0A1,
         {"Cannot format the grid work directory path name."}},
        {"no room for the argument text", [](ServiceHarness& h) { h.failAllocationsAfter(4); },
         qx::kOutOfMemory, {"Cannot allocate memory for the grid argument."}},
        {"no room for the joined workload list",
         [](ServiceHarness& h) {
             // One more succeeds than in the row before, the argument text, so the joined list is
             // the one that finds no room. The two rows share a message, and this count keeps them
             // apart.
             h.request().gridWorkload = h.text("huge");
             h.failAllocationsAfter(5);
         },
         qx::kOutOfMemory, {"Cannot allocate memory for the grid argument."}},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.what);
        // New for each row, so that injected failures and lowered allocation counts do not reach
        // the next one.
        ServiceHarness harness;
        programJob(harness);
        OpenSession open(harness);
        ASSERT_EQ(open.status, 0u);
        // Comes after the opening has been seen to succeed. An allocation limit set here therefore
        // counts the set-up's requests and not those of the opening.
        row.prepare(harness);
        // A record that only a flush of the set-up's own brings out.
        harness.recordInContext(u"earlier");
        // Taken after the preparation, so that the comparison starts with the set-up's own lines.
        const std::size_t linesBefore = harness.log().size();

        EXPECT_EQ(open.setUp(), row.status);

        std::vector<::testing::Matcher<const std::string&>> expected;
        // The module's line is matched by a part of it, the other lines must be equal in full
        // after their names are replaced.
        for (const std::string& line : row.errors)
            expected.push_back(line == "{module}" ? moduleLine() : ::testing::Eq(expand(line, harness)));
        const auto log = harness.log();
        std::vector<std::string> errors;
        // Leaves out the debug lines but keeps other levels, so an unexpected line that is not an
        // ERROR would fail the comparison too.
        for (std::size_t i = linesBefore; i < log.size(); ++i)
            if (log[i].level != "DEBUG") errors.push_back(log[i].text);
        EXPECT_THAT(errors, ElementsAreArray(expected)) << harness.logDump();
        // The exit line must be the very last and carry the returned status, which shows that a
        // failing step still leaves through the common end.
        EXPECT_EQ(log.back(), (testing::LogLine{"DEBUG", "qxejixo.setupJobInfoForLaunch: Exit, status=0x" +
                                                             ServiceHarness::hex(row.status)}));
        // The set-up gave back what it held: the split parts and the list.
        EXPECT_EQ(harness.files.count("splitPath"), harness.files.count("freePathParts"));
        // Compared with the handles really given out: where the list did not open or was not asked
        // for, the count is 0 and no close may happen.
        EXPECT_EQ(harness.files.count("close"), harness.files.handlesGiven());
    }
}

// Both checks come before the first directory is made, so either failure must leave GRIDWORK as it
// was.
TEST(JobSetupFailures, AMissingProgramOrGridWorkMakesNoDirectory) {
    for (const bool programMissing : {true, false}) {
        SCOPED_TRACE(programMissing ? "program" : "GRIDWORK");
        ServiceHarness harness;
        if (programMissing) {
            // Names a file that was not made. GRIDWORK is left in order, so the program alone
            // stops the set-up.
            harness.request().gridSubmitPgm = harness.text((harness.scratch() / "none.sh").string());
        } else {
            programJob(harness);
            // The program exists here, so the set-up gets past it and stops at GRIDWORK.
            harness.request().gridWork = harness.text((harness.scratch() / "nowhere").string());
        }
        OpenSession open(harness);
        EXPECT_NE(open.setUp(), 0u);
        // Counts the attempts as well as looking at the disk, so a creation that was tried and
        // failed would be noticed too.
        EXPECT_EQ(harness.files.count("createDirectory"), 0);
        EXPECT_THAT(entriesOf(harness.work()), IsEmpty());
    }
}

}  // namespace
}  // namespace zeljixo
