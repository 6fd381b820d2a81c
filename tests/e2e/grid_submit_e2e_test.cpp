// Submitting a program or a command on the embedded local grid, as a user
// does it: the lines the program prints, the job directory it leaves, the
// markers the grid side adds, and the errors of bad input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

#include "tests/e2e/grid_run.h"

namespace zeljixo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// "ZELJIXO-" and the 23-unit stamp, "_", the job name.
const std::regex kJobDirectoryName("ZELJIXO-\\d{4}-\\d{2}-\\d{2}_\\d{2}\\.\\d{2}\\.\\d{2}\\.\\d{3}_(.*)");

std::string jobNameOf(const fs::path& directory) {
    std::smatch match;
    // Kept in a variable because the match holds iterators into the string, and regex_match
    // refuses a temporary here.
    const std::string name = directory.filename();
    return std::regex_match(name, match, kJobDirectoryName) ? std::string(match[1]) : "<not a job directory>";
}

std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// GoogleTest makes a new fixture for each test, so each starts with an empty work directory. Tests
// that expect exactly one job directory depend on that.
class GridSubmitTest : public ::testing::Test {
protected:
    GridWorld world;
};

TEST_F(GridSubmitTest, ASubmitWithWaitRunsTheProgramAndLeavesItsMarkers) {
    const fs::path program = world.script("hello.sh", "echo \"hello from $0\"\necho \"args: $*\"\n");
    // With -GRIDWAIT the job is over when the program returns, so the markers and the log can be
    // checked below without polling.
    const RunResult result = world.run({"-GRIDSUBMITPGM", program.string(), "-GRIDWAIT"});
    ASSERT_EQ(result.exitStatus, 0) << describe(result);
    const std::string id = jobIdOf(result);
    const fs::path directory = jobDirectoryOf(result);
    ASSERT_FALSE(id.empty()) << describe(result);
    // The id and directory come from this same output, so the comparison pins the layout and order
    // of the lines. The log name is independent of it: "hello.sh" must give "hello.log".
    EXPECT_EQ(afterGridBanner(result),
              "Job ID:         " + id + "\n"
              "Job directory: \"" + directory.string() + "\"\n"
              "Job log file:  \"" + (directory / "hello.log").string() + "\"\n"
              "Waiting for grid job to complete...\n"
              "Grid job complete.\n");
    EXPECT_EQ(directory.parent_path(), world.userDirectory());
    EXPECT_EQ(jobNameOf(directory), "hello");
    EXPECT_TRUE(fs::exists(directory / "hello.sh"));
    EXPECT_EQ(fileText(directory / ("job.id." + id)), " \n");
    EXPECT_TRUE(hasMarker(directory, "host."));
    // The end of this marker's name is the job's exit code, 0 here.
    EXPECT_TRUE(fs::exists(directory / "time.end.0")) << ::testing::PrintToString(namesIn(directory));
    EXPECT_NE(fileText(directory / "hello.log").find("hello from"), std::string::npos);
}

TEST_F(GridSubmitTest, ACommandRunsThroughTheShellWithoutItsParentheses) {
    const RunResult result = world.run({"-GRIDRUNCMD", "(echo hi; exit 3)"});
    // There is no wait, so status 0 only says that the submission worked. The command's own code,
    // 3, shows up later in the name of the end marker.
    ASSERT_EQ(result.exitStatus, 0) << describe(result);
    const fs::path directory = jobDirectoryOf(result);
    EXPECT_EQ(jobNameOf(directory), "RUNCMD");
    EXPECT_EQ(jobLogOf(result), directory / "runcmd.log");
    // The log is read only after the end marker is there; before that the output could still be
    // incomplete.
    ASSERT_TRUE(eventually([&] { return fs::exists(directory / "time.end.3"); }))
        << ::testing::PrintToString(namesIn(directory));
    EXPECT_EQ(fileText(directory / "runcmd.log"), "hi\n");
}

TEST_F(GridSubmitTest, InputFilesAreCopiedBesideTheProgram) {
    // Each file contains its own name without a newline, so printing the three in order gives
    // "a.datb.txtc" and shows that none is missing or swapped.
    for (const char* name : {"a.dat", "b.txt", "c"}) std::ofstream(world.root() / name) << name;
    // The bare file names only resolve if the job runs in the directory that holds the copies.
    const fs::path program = world.script("cat.sh", "cat a.dat b.txt c\n");
    const std::string files = (world.root() / "a.dat").string() + "," + (world.root() / "b.txt").string() + "," +
                              (world.root() / "c").string();
    const RunResult result =
        world.run({"-GRIDSUBMITPGM", program.string(), "-GRIDFILESIN", files, "-GRIDJOBNAME", "three"});
    ASSERT_EQ(result.exitStatus, 0) << describe(result);
    const fs::path directory = jobDirectoryOf(result);
    EXPECT_EQ(jobNameOf(directory), "three");
    // Waits for an end marker with any code, so a job that fails is reported at once by the checks
    // below instead of using up the time-out.
    ASSERT_TRUE(eventually([&] { return hasMarker(directory, "time.end."); }));
    // The log keeps the program's name although -GRIDJOBNAME has changed the directory's name to
    // "three".
    EXPECT_EQ(fileText(directory / "cat.log"), "a.datb.txtc");
    EXPECT_TRUE(fs::exists(directory / "time.end.0"));
}

TEST_F(GridSubmitTest, AMissingInputFileEndsTheSetUpAndKeepsTheEarlierCopies) {
    std::ofstream(world.root() / "first.dat") << "1";
    const fs::path program = world.script("p.sh", "true\n");
    const std::string missing = (world.root() / "missing.dat").string();
    // The existing file is listed before the missing one, so its copy is already made when the
    // set-up stops.
    const RunResult result = world.run({"-GRIDSUBMITPGM", program.string(), "-GRIDFILESIN",
                                        (world.root() / "first.dat").string() + "," + missing});
    EXPECT_NE(result.exitStatus, 0) << describe(result);
    const std::string out = afterGridBanner(result);
    EXPECT_NE(out.find(" ERROR:The file or directory " + missing + " does not exist."), std::string::npos) << out;
    EXPECT_NE(out.find(" ERROR:Cannot copy file from \"" + missing + "\""), std::string::npos) << out;
    const auto directories = namesIn(world.userDirectory());
    // The directory is found by listing, as a failed submission can't be relied on to print it.
    // The size must be asserted before the first element is used.
    ASSERT_EQ(directories.size(), 1u);
    const fs::path directory = world.userDirectory() / directories[0];
    EXPECT_TRUE(fs::exists(directory / "first.dat"));
    EXPECT_TRUE(fs::exists(directory / "p.sh"));
    EXPECT_FALSE(hasMarker(directory, "job.id.")) << "nothing was submitted";
}

TEST_F(GridSubmitTest, AWorkDirectoryForTheNodeWithASlashIsUsedAsGiven) {
    // The node reaches the shared directory under another name.
    const fs::path remote = world.root() / "remote";
    // The link leads to the same work directory, so the job's files can be read through either
    // path while the path text tells which one was used.
    fs::create_directory_symlink(world.work(), remote);
    // The script prints the path it was started by, which puts the node's name for the directory
    // in the log.
    const fs::path program = world.script("where.sh", "echo \"$0\"\n");
    const RunResult result =
        world.run({"-GRIDSUBMITPGM", program.string(), "-GRIDWORKREM", remote.string()});
    ASSERT_EQ(result.exitStatus, 0) << describe(result);
    const fs::path directory = jobDirectoryOf(result);
    ASSERT_TRUE(eventually([&] { return hasMarker(directory, "time.end."); }));
    EXPECT_TRUE(fs::exists(directory / "time.end.0")) << fileText(directory / "where.log");
    EXPECT_NE(fileText(directory / "where.log").find(remote.string()), std::string::npos)
        << fileText(directory / "where.log");
}

TEST_F(GridSubmitTest, ARestartRequestOnALocalGridIsIgnoredWithAMessage) {
    if (testGrid().slurm) GTEST_SKIP() << "Slurm restarts jobs (slurm_e2e_test.cpp)";
    const fs::path program = world.script("p.sh", "true\n");
    // Both options must give the same message, which names GRIDRESTARTOK even for the second one.
    // Each pass submits a job of its own in the same world.
    for (const char* option : {"-GRIDRESTARTOK", "-GRIDLRESTARTOK"}) {
        SCOPED_TRACE(option);
        const RunResult result = world.run({"-GRIDSUBMITPGM", program.string(), option});
        EXPECT_EQ(result.exitStatus, 0) << describe(result);
        // Checking the start of the output also fixes the order: the message comes before the
        // job's lines, and the job is still submitted.
        EXPECT_TRUE(afterGridBanner(result).starts_with(
            "The grid provider does not support restarting jobs so the GRIDRESTARTOK option will be ignored.\n"
            "Job ID:"))
            << describe(result);
    }
}

TEST_F(GridSubmitTest, GenericOutputShowsPlaceholdersForTheRealJob) {
    const fs::path program = world.script("p.sh", "true\n");
    const RunResult result = world.run({"-GRIDSUBMITPGM", program.string(), "-GENERIC"});
    ASSERT_EQ(result.exitStatus, 0) << describe(result);
    EXPECT_EQ(afterGridBanner(result),
              "Job ID:         XXXX\n"
              "Job directory: \"<gridwork>/ZELJIXO-YYYY-MM-DD_HH:MM:SS:mmm_XXXXXX\"\n"
              "Job log file:  \"<gridwork>/ZELJIXO-YYYY-MM-DD_HH:MM:SS:mmm_XXXXXX/SSSSS.log\"\n");
    // The printed path is only a placeholder, so the real job directory has to be found by listing
    // the user directory.
    const auto directories = namesIn(world.userDirectory());
    ASSERT_EQ(directories.size(), 1u);
    EXPECT_TRUE(hasMarker(world.userDirectory() / directories[0], "job.id."));
}

TEST_F(GridSubmitTest, WaitingOnAFailingJobEndsWithItsReturnCodeAndStatusZero) {
    const fs::path program = world.script("fail.sh", "echo failing >&2\nexit 7\n");
    const RunResult result = world.run({"-GRIDSUBMITPGM", program.string(), "-GRIDWAIT"});
    // The program's status reports on the submission and the wait, not on the job: the job's 7
    // appears only in the end marker's name.
    ASSERT_EQ(result.exitStatus, 0) << describe(result);
    EXPECT_TRUE(afterGridBanner(result).ends_with("Waiting for grid job to complete...\nGrid job complete.\n"));
    const fs::path directory = jobDirectoryOf(result);
    EXPECT_TRUE(fs::exists(directory / "time.end.7")) << ::testing::PrintToString(namesIn(directory));
    // The script writes to standard error, so this shows that the log receives that stream as
    // well.
    EXPECT_EQ(fileText(directory / "fail.log"), "failing\n");
}

TEST_F(GridSubmitTest, TheWaitEndsWhenTheJobsRunnerIsKilled) {
    // A short sleep: the job's process outlives its killed runner.
    const fs::path program = world.script("long.sh", "sleep 20\n");
    std::vector<std::string> arguments = world.gridArguments();
    arguments.insert(arguments.end(), {"-GRIDSUBMITPGM", program.string(), "-GRIDWAIT"});
    RunOptions options = world.options(arguments);
    options.timeout = 40s;
    // The kill needs a thread of its own, because runProgram() below does not return until the
    // waiting program has ended.
    std::thread killer([&] {
        // Once the job runs, its runner dies as in a machine's crash.
        if (!eventually([&] {
                // The user directory may not exist yet, in which case the list is empty; the check
                // for that must come before the first element is used.
                const auto jobs = namesIn(world.userDirectory());
                return !jobs.empty() && hasMarker(world.userDirectory() / jobs[0], "host.");
            }))
            return;
        // The pattern is matched against whole command lines and includes this world's state path,
        // so runners of tests going on at the same time in other worlds are not hit.
        std::system(("pkill -KILL -f 'zelnode.*" + world.state().string() + "'").c_str());
    });
    const RunResult result = runProgram(ZELJIXO_PROGRAM, options);
    // Must come before any check that could leave the test: the thread uses local variables by
    // reference, and destroying a thread that was not joined ends the process.
    killer.join();
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    EXPECT_TRUE(afterGridBanner(result).ends_with("Grid job complete.\n")) << describe(result);
}

TEST_F(GridSubmitTest, CtrlCDuringTheWaitLeavesTheJobRunning) {
    // The sleep keeps the job busy while the program is interrupted, so "done" in the log can only
    // come from a job that outlived the program.
    const fs::path program = world.script("slow.sh", "sleep 2\necho done\n");
    std::vector<std::string> arguments = world.gridArguments();
    arguments.insert(arguments.end(), {"-GRIDSUBMITPGM", program.string(), "-GRIDWAIT"});
    RunOptions options = world.options(arguments);
    // The interrupt is tied to this line of output and not to a delay, so the job is already
    // submitted when it arrives.
    options.interruptOnOutput = "Waiting for grid job to complete...";
    options.timeout = 60s;
    const RunResult result = runProgram(ZELJIXO_PROGRAM, options);
    // The program has to end by the signal itself, not by an ordinary exit.
    EXPECT_EQ(result.signal, SIGINT) << describe(result);
    const fs::path directory = jobDirectoryOf(result);
    ASSERT_FALSE(directory.empty()) << describe(result);
    EXPECT_TRUE(hasMarker(directory, "job.id.")) << "the marker was whole before the wait";
    // The job goes on by itself after the interrupt, so its end has to be polled for.
    ASSERT_TRUE(eventually([&] { return fs::exists(directory / "time.end.0"); }));
    EXPECT_EQ(fileText(directory / "slow.log"), "done\n");
}

// --- bad input ---------------------------------------------------------------

TEST_F(GridSubmitTest, BadInputGetsAClearErrorAndMakesNothing) {
    const fs::path program = world.script("p.sh", "true\n");
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        bool bare;  // without this world's -GRIDAPPSERVER and -GRIDWORK
        std::string message;
    } cases[] = {
        {"a program that does not exist",
         {"-GRIDSUBMITPGM", (world.root() / "nope.sh").string()},
         false,
         " ERROR:The file or directory " + (world.root() / "nope.sh").string() + " does not exist.\n"
         " ERROR:Cannot find the Zel Program " + (world.root() / "nope.sh").string() + ".\n"},
        {"a work directory that does not exist",
         concat(world.serverArguments(), {"-GRIDWORK", (world.root() / "nowhere").string(), "-GRIDSUBMITPGM",
                                          program.string()}),
         true,
         " ERROR:The directory does not exist.\n"
         " ERROR:The GRIDWORK shared filesystem location is not specified or specifies an invalid location.\n"},
        {"a job name that leaves the user directory",
         {"-GRIDSUBMITPGM", program.string(), "-GRIDJOBNAME", "../../escape"},
         false,
         " ERROR:Cannot format the grid work directory path name.\n"},
        {"an application server the grid definition lacks",
         {"-GRIDAPPSERVER", "No Such Server", "-GRIDWORK", world.work().string(), "-GRIDSUBMITPGM",
          program.string()},
         true,
         "not defined in the grid definition"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases that bring their own -GRIDWORK or -GRIDAPPSERVER go through runBare(), because
        // run() would put this world's values in front of them.
        const RunResult result = c.bare ? world.runBare(c.arguments) : world.run(c.arguments);
        EXPECT_EQ(result.exitStatus, 4) << describe(result);
        EXPECT_NE(afterGridBanner(result).find(c.message), std::string::npos) << describe(result);
        // Holds both when the user directory was never made and when it is empty. The cases share
        // one world, so something left by one case would also fail the later ones.
        EXPECT_TRUE(namesIn(world.userDirectory()).empty());
        EXPECT_TRUE(namesIn(world.root() / "..").size() > 0);
    }
    // Seen from the user directory, "../../escape" is two levels up, which is root()/escape.
    EXPECT_FALSE(fs::exists(world.work().parent_path() / "escape"));
}

TEST_F(GridSubmitTest, AValueCannotForgeALineOfItsOwn) {
    // The value holds a real newline and a real escape character. The output must show them as the
    // visible text \n and \x1B, so the forged error stays inside the line that quotes it.
    const RunResult result = world.run({"-GRIDSUBMITPGM", "nope\n ERROR:forged\x1b[2J"});
    EXPECT_EQ(result.exitStatus, 4) << describe(result);
    // Compares the whole output, so an additional line would fail the test too.
    EXPECT_EQ(afterGridBanner(result),
              " ERROR:The file or directory nope\\n ERROR:forged\\x1B[2J does not exist.\n"
              " ERROR:Cannot find the Zel Program nope\\n ERROR:forged\\x1B[2J.\n")
        << describe(result);
}

TEST_F(GridSubmitTest, AGridDefinitionThatIsNotUsableIsNamedWithItsReason) {
    const fs::path program = world.script("p.sh", "true\n");
    std::ofstream(world.root() / "broken.xml") << "<gridDefinition><applicationServer";
    std::ofstream(world.root() / "partial.xml") << "<gridDefinition><applicationServer name=\"ZelApp - Local Grid\"/></gridDefinition>";
    // Three different reasons: the first file breaks off inside a tag, the second is well-formed
    // but its server has no content, and the third is never written.
    for (const char* file : {"broken.xml", "partial.xml", "absent.xml"}) {
        SCOPED_TRACE(file);
        const RunResult result = world.run(
            {"-METAPROFILE", (world.root() / file).string(), "-GRIDSUBMITPGM", program.string()});
        EXPECT_EQ(result.exitStatus, 4) << describe(result);
        // Only the file's path is looked for, as the reason differs from case to case.
        EXPECT_NE(afterGridBanner(result).find((world.root() / file).string()), std::string::npos)
            << describe(result);
    }
    EXPECT_TRUE(namesIn(world.userDirectory()).empty());
}

TEST_F(GridSubmitTest, ABatchCommandThatDoesNotExistFailsTheJobWithItsReasonInTheLog) {
    const fs::path definition = world.root() / "grid.xml";
    std::ofstream(definition) << "<gridDefinition><applicationServer name=\"Broken\"><gridServer provider=\"local\">"
                                 "<batchCommand>/no/such/shell</batchCommand></gridServer></applicationServer>"
                                 "</gridDefinition>";
    const fs::path program = world.script("p.sh", "true\n");
    // Uses runBare() because the server "Broken" exists only in this test's definition, so both
    // have to be given together.
    const RunResult result = world.runBare({"-METAPROFILE", definition.string(), "-GRIDAPPSERVER", "Broken",
                                            "-GRIDWORK", world.work().string(), "-GRIDSUBMITPGM",
                                            program.string()});
    // The missing shell does not stop the submission; it is noticed only when the job is started,
    // so the failure has to be read from the markers and the log.
    ASSERT_EQ(result.exitStatus, 0) << describe(result);
    const fs::path directory = jobDirectoryOf(result);
    ASSERT_TRUE(eventually([&] { return hasMarker(directory, "time.end."); }))
        << ::testing::PrintToString(namesIn(directory));
    // An end marker must exist but not with code 0; which other code it carries is left open.
    EXPECT_FALSE(fs::exists(directory / "time.end.0"));
    EXPECT_NE(fileText(directory / "p.log").find("/no/such/shell"), std::string::npos)
        << fileText(directory / "p.log");
}

TEST_F(GridSubmitTest, AWorkDirectoryThatCannotBeWrittenIsNamed) {
    const fs::path program = world.script("p.sh", "true\n");
    // The run may take place as another user, who must be able to read the program; otherwise the
    // error would be about the script and not about the work directory.
    fs::permissions(program, fs::perms::others_read, fs::perm_options::add);
    // Without an option this replaces the mode: owner and others can read and enter, the group
    // gets nothing, and nobody can write.
    fs::permissions(world.work(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    // Where the run stays with this user, the mode must really bind it. If access() still grants
    // writing, the expected error could not occur.
    if (!GridWorld::runsAsNobody() && ::access(world.work().c_str(), W_OK) == 0)
        GTEST_SKIP() << "this user writes into a read-only directory";
    const RunResult result = world.runUnprivileged({"-GRIDSUBMITPGM", program.string()});
    EXPECT_EQ(result.exitStatus, 4) << describe(result);
    // The messages show the user directory with a slash at its end, which the path itself does not
    // have.
    const std::string user = world.unprivilegedUserDirectory().string() + "/";
    EXPECT_NE(afterGridBanner(result).find(" ERROR:Access to " + user + " is not permitted.\n"
                                           " ERROR:Cannot create GRIDWORK directory \"" + user + "\".\n"),
              std::string::npos)
        << describe(result);
    // Gives the owner its rights back once the run is over. The checks above do not leave the test
    // when they fail, so this line is reached in that case too.
    fs::permissions(world.work(), fs::perms::owner_all);
    EXPECT_TRUE(namesIn(world.work()).empty());
}

TEST_F(GridSubmitTest, AUserDirectoryThatBelongsToAnotherUserIsRefused) {
    // Giving a directory to another user takes root's rights, so without them the situation can't
    // be set up.
    if (::geteuid() != 0) GTEST_SKIP() << "making a directory of another user needs root";
    const fs::path program = world.script("p.sh", "true\n");
    fs::create_directories(world.userDirectory());
    ASSERT_EQ(::chown(world.userDirectory().c_str(), 65534, 65534), 0);
    // The program runs as root here, which could write into the directory whoever owns it. The
    // refusal therefore has to come from the program comparing the owner, not from the file
    // system.
    const RunResult result = world.run({"-GRIDSUBMITPGM", program.string()});
    EXPECT_EQ(result.exitStatus, 4) << describe(result);
    const std::string user = world.userDirectory().string() + "/";
    EXPECT_NE(afterGridBanner(result).find(" ERROR:" + user + " belongs to another user.\n"
                                           " ERROR:Cannot create GRIDWORK directory \"" + user + "\".\n"),
              std::string::npos)
        << describe(result);
    // The directory was there before the run, so it must still be empty: no job directory may be
    // made before the owner is checked.
    EXPECT_TRUE(namesIn(world.userDirectory()).empty());
}

}  // namespace
}  // namespace zeljixo::test
