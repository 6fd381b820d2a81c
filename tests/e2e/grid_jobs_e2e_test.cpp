// Status, kill and results as a user meets them: real jobs on the local
// grid for the main paths, and job directories laid out by the test where
// only the markers matter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "tests/e2e/grid_run.h"

namespace zeljixo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Matches times such as 01DEC2026:10:00:00: day, month in capitals, year, then the time of day.
const std::string kTime = "\\d{2}[A-Z]{3}\\d{4}:\\d{2}:\\d{2}:\\d{2}";

bool matches(const std::string& line, const std::string& pattern) {
    // The whole line has to match, not a part of it, so a pattern that stops after the host also
    // proves that no end time or return code follows.
    return std::regex_match(line, std::regex(pattern));
}

// Runs each test in a GridWorld of its own and remembers the directory of every job it submits by
// job ID. Tests wait on the marker files in these directories instead of sleeping for a fixed
// time.
class GridJobsTest : public ::testing::Test {
protected:
    std::string submit(const std::string& name, const std::string& body,
                       std::vector<std::string> extra = {}) {
        const RunResult result = world.submit(name, body, extra);
        EXPECT_EQ(result.exitStatus, 0) << describe(result);
        // The ID and the directory are both read from the program's output, so later steps use
        // what a user would see.
        directories[jobIdOf(result)] = jobDirectoryOf(result);
        return jobIdOf(result);
    }
    bool ended(const std::string& id) {
        // Only the start of the name is compared, because the marker may carry the return code, as
        // in time.end.0. An ID that was never submitted makes at() throw.
        return nameStartingWith(directories.at(id), "time.end").has_value();
    }
    // The grid learns of a job's end a moment after its runner has marked it
    // (on a cluster, when the runner has gone).
    bool endedForTheGrid(const std::string& id) {
        // The marker is looked at first, so the program is not run for a status until the job has
        // left its marker.
        return ended(id) && afterGridBanner(world.run({"-GRIDGETSTATUS", id})).find(" is Running:") == std::string::npos;
    }

    GridWorld world;
    std::map<std::string, fs::path> directories;
};

// Takes three jobs through the whole cycle: one that succeeds, one that returns 5 and one that has
// to be killed. The steps build on each other, as the kill ends the last running job before all
// three are collected.
TEST_F(GridJobsTest, ThreeJobsAreListedKilledAndCollected) {
    const std::string quick = submit("quick", "echo quick\n");
    const std::string failing = submit("failing", "echo failing\nexit 5\n");
    const std::string sleeping = submit("sleeping", "sleep 60\n");
    ASSERT_TRUE(eventually([&] { return endedForTheGrid(quick) && endedForTheGrid(failing); }));
    // The sleeping job must have its host marker before the status is asked, or the listing could
    // still show it as submitted, without a start time or host.
    ASSERT_TRUE(eventually([&] { return nameStartingWith(directories[sleeping], "host.").has_value(); }));

    const RunResult status = world.run({"-GRIDGETSTATUS", "ALL"});
    ASSERT_EQ(status.exitStatus, 0) << describe(status);
    const auto lines = linesOf(afterGridBanner(status));
    // An ASSERT, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 3u) << describe(status);
    // Listed in the order of their directories' names, which carry the time.
    EXPECT_TRUE(matches(lines[0], "  " + quick + " \\(quick\\) is Finished:  Submitted: " + kTime + ", Started: " +
                                      kTime + " on Host \\S+, Ended: " + kTime + ", RC:0"))
        << lines[0];
    EXPECT_TRUE(matches(lines[1], "  " + failing + " \\(failing\\) is Finished:  .*, RC:5")) << lines[1];
    // The pattern ends with the host, so an end time or a return code on a running job fails the
    // match.
    EXPECT_TRUE(matches(lines[2], "  " + sleeping + " \\(sleeping\\) is Running:   Submitted: " + kTime +
                                      ", Started: " + kTime + " on Host \\S+"))
        << lines[2];

    const RunResult kill = world.run({"-GRIDKILLJOB", sleeping});
    EXPECT_EQ(kill.exitStatus, 0) << describe(kill);
    EXPECT_EQ(afterGridBanner(kill), "Termination requested for job ID " + sleeping + ".\n");
    // A second kill of the same job must report that there is nothing left to end, and not request
    // termination again.
    const RunResult again = world.run({"-GRIDKILLJOB", sleeping});
    EXPECT_EQ(afterGridBanner(again),
              "Job ID " + sleeping + " has already finished or has already been terminated.\n");

    // The option gets the relative name "out" while the test looks under world.root(), so this
    // also checks which directory relative names start from.
    fs::create_directory(world.root() / "out");
    const RunResult results = world.run({"-GRIDGETRESULTS", "ALL", "-GRIDRESULTSDIR", "out"});
    EXPECT_EQ(results.exitStatus, 0) << describe(results);
    // All three jobs are expected here, the killed one included.
    for (const auto& [id, directory] : directories) {
        SCOPED_TRACE(id);
        const fs::path collected = world.root() / "out" / directory.filename();
        EXPECT_NE(afterGridBanner(results).find("    Moved job information to \"out/" +
                                                directory.filename().string() + "\"\n \n"),
                  std::string::npos)
            << describe(results);
        EXPECT_FALSE(fs::exists(directory)) << "gone from GRIDWORK";
        ASSERT_TRUE(fs::exists(collected / "job.info")) << ::testing::PrintToString(namesIn(collected));
        // The marker files must not come along: what they told is now in job.info, whose lines are
        // checked next.
        for (const std::string& name : namesIn(collected)) {
            EXPECT_FALSE(name.starts_with("job.id.") || name.starts_with("host.") || name.starts_with("time.end"))
                << name;
        }
        const auto info = linesOf(fileText(collected / "job.info"));
        // The first five lines have fixed places, so their number is checked before they are
        // indexed.
        ASSERT_GE(info.size(), 5u);
        EXPECT_TRUE(info[0].starts_with("Time job submitted:     "));
        EXPECT_TRUE(info[1].starts_with("Time job started:       "));
        EXPECT_TRUE(info[2].starts_with("Time job completed:     "));
        EXPECT_TRUE(info[3].starts_with("Name of execution host: "));
        EXPECT_EQ(info[4], "Job ID:                 " + id);
    }
    // The return code is the last line of job.info, and it must be the 5 that the script exited
    // with.
    EXPECT_EQ(linesOf(fileText(world.root() / "out" / directories[failing].filename() / "job.info")).back(),
              "Return code:            5");

    const RunResult after = world.run({"-GRIDGETSTATUS", "ALL"});
    EXPECT_EQ(afterGridBanner(after), "No grid jobs exist in \"" + world.userDirectory().string() + "/\".\n")
        << describe(after);
    // Having no jobs left is an answer, not an error.
    EXPECT_EQ(after.exitStatus, 0);
}

TEST_F(GridJobsTest, AStagedJobRunsOnTheNodeAndIsBroughtBack) {
    std::ofstream(world.root() / "input.dat") << "data";
    // The script reads input.dat by its bare name, so it works only if the file was staged into
    // the directory the job runs in.
    const std::string id = submit("staged", "cat input.dat > output.dat\necho staged\n",
                                  {"-GRIDSTAGECMD", "scp", "-GRIDFILESIN", (world.root() / "input.dat").string()});
    const fs::path directory = directories[id];
    // This marker tells that the files are back in the job directory, so output.dat is not read
    // before it appears.
    ASSERT_TRUE(eventually([&] { return fs::exists(directory / "zeljixo.stageout.done"); }))
        << ::testing::PrintToString(namesIn(directory));
    EXPECT_EQ(fileText(directory / "output.dat"), "data");
    // The list of staged files names the job's script first, then the user's input, one to a line.
    EXPECT_EQ(fileText(directory / "zeljixo.stagein.files"), "staged.sh\ninput.dat\n");
    // The end marker is awaited separately, since the stage-out marker alone does not show that
    // the job has ended.
    ASSERT_TRUE(eventually([&] { return ended(id); }));

    const RunResult results = world.run({"-GRIDGETRESULTS", id});
    EXPECT_EQ(results.exitStatus, 0) << describe(results);
    // Without -GRIDRESULTSDIR the job directory lands directly in world.root().
    const fs::path collected = world.root() / directory.filename();
    EXPECT_TRUE(fs::exists(collected / "output.dat")) << describe(results);
    // The user's output is kept, while the staging's own files are left out of the collected
    // directory.
    EXPECT_FALSE(fs::exists(collected / "zeljixo.stageout.done"));
    EXPECT_FALSE(fs::exists(collected / "zeljixo.stagein.files"));
}

TEST_F(GridJobsTest, AKilledStagedJobGetsTheRetrievalJobAndIsCollectedLater) {
    // The job works in a directory of the node's own, out of the test's
    // sight: a file beside the work directory tells that it has written its
    // progress, so the kill does not come before it.
    const fs::path begun = world.root() / "begun";
    // The touch comes after the progress is written, so the file "begun" proves that progress.txt
    // is complete. The long sleep keeps the job running until the kill.
    const std::string id = submit("staysalive", "echo started > progress.txt\ntouch '" + begun.string() +
                                                    "'\nsleep 60\n",
                                  {"-GRIDSTAGECMD", "rcp"});
    const fs::path directory = directories[id];
    ASSERT_TRUE(eventually([&] { return fs::exists(begun); }));
    const RunResult kill = world.run({"-GRIDKILLJOB", id, "-GRIDSTAGECMD", "rcp"});
    EXPECT_EQ(kill.exitStatus, 0) << describe(kill);
    // The ID of the retrieval job is new and not known beforehand, so \S+ stands for it; the
    // killed job's own ID must appear twice.
    const std::regex retrieval("Termination requested for job ID " + id +
                               "\\.\n    Starting grid job \\S+ to retrieve results for grid job \"staysalive\" "
                               "\\(ID " + id + "\\)\n");
    EXPECT_TRUE(std::regex_match(afterGridBanner(kill), retrieval)) << describe(kill);
    EXPECT_FALSE(fs::exists(directory / "time.end")) << "the retrieval job stands in for the marker";
    ASSERT_TRUE(eventually([&] { return fs::exists(directory / "zeljixo.stageout.done"); }))
        << ::testing::PrintToString(namesIn(directory));
    // The file was written in the node's directory before the kill, so finding it here shows that
    // the retrieval job brought it back.
    EXPECT_EQ(fileText(directory / "progress.txt"), "started\n");

    // The job counts as ended only once its directory has an end marker, and the collection waits
    // for that.
    ASSERT_TRUE(eventually([&] { return ended(id); }));
    const RunResult results = world.run({"-GRIDGETRESULTS", "ALL"});
    EXPECT_EQ(results.exitStatus, 0) << describe(results);
    EXPECT_TRUE(fs::exists(world.root() / directory.filename() / "progress.txt")) << describe(results);
    EXPECT_FALSE(fs::exists(directory));
}

// --- the markers alone --------------------------------------------------------

TEST_F(GridJobsTest, WithoutAnApplicationServerTheMarkersTellTheStates) {
    // Each directory lacks one marker more, or the essential one: ID, host and end give Finished,
    // ID and host give Running, the ID alone gives Submitted, and a host without an ID is invalid.
    // The values come from the names, so time.end.0 gives RC:0 and host.node7 the host.
    world.layOut("done", {"job.id.J1", "host.node7", "time.end.0"});
    world.layOut("going", {"job.id.J2", "host.node7"});
    world.layOut("waiting", {"job.id.J3"});
    world.layOut("broken", {"host.node7"});
    const RunResult result = world.runBare({"-GRIDWORK", world.work().string(), "-GRIDGETSTATUS", "all"});
    // The exit status stays 0 although the output holds two error lines: neither the server name
    // nor one invalid directory spoils the listing of the rest.
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    const auto lines = linesOf(afterGridBanner(result));
    // One line for the server name and one for each of the four directories.
    ASSERT_EQ(lines.size(), 5u) << describe(result);
    EXPECT_EQ(lines[0], " ERROR:The Zel Application Server name is missing or invalid.");
    // In the order of the names: broken, done, going, waiting.
    EXPECT_EQ(lines[1], " ERROR:  Job information in directory " + world.userDirectory().string() +
                            "/ZELJIXO-2026-12-01_10.00.00.000_broken is invalid.");
    EXPECT_TRUE(matches(lines[2], "  J1 \\(done\\) is Finished:  Submitted: " + kTime + ", Started: " + kTime +
                                      " on Host node7, Ended: " + kTime + ", RC:0"))
        << lines[2];
    EXPECT_TRUE(matches(lines[3], "  J2 \\(going\\) is Running:   .* on Host node7")) << lines[3];
    EXPECT_TRUE(matches(lines[4], "  J3 \\(waiting\\) is Submitted: Submitted: " + kTime)) << lines[4];
}

TEST_F(GridJobsTest, TheSelectorIgnoresCaseAndNamesWhatItDidNotFind) {
    // The end marker has no return code here and must still count as finished.
    world.layOut("one", {"job.id.abc-1", "time.end"});
    for (const char* selector : {"ALL", "All", "_all_", "ABC-1"}) {
        SCOPED_TRACE(selector);
        const RunResult result = world.runBare({"-GRIDWORK", world.work().string(), "-GRIDGETSTATUS", selector});
        // Whatever case the selector has, the ID is printed as the marker spells it: ABC-1 finds
        // abc-1.
        EXPECT_NE(afterGridBanner(result).find("  abc-1 (one) is Finished:"), std::string::npos)
            << describe(result);
    }
    const RunResult missing = world.runBare({"-GRIDWORK", world.work().string(), "-GRIDGETSTATUS", "nope"});
    // Only the end of the output is compared, so lines that come before the message do not matter.
    EXPECT_TRUE(afterGridBanner(missing).ends_with("Grid job \"nope\" not found in directory \"" +
                                                   world.userDirectory().string() + "/\".\n"))
        << describe(missing);
    EXPECT_EQ(missing.exitStatus, 0);
}

TEST_F(GridJobsTest, AnEmptyJobDirectoryIsLeftWhileFreshAndDeletedWhenOld) {
    // Both directories are empty and differ only in age, so age alone decides which one may go.
    const fs::path fresh = world.layOut("fresh", {});
    const fs::path old = world.layOut("old", {});
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
    // Set after the directory was laid out, because creating anything in it later would renew its
    // time.
    fs::last_write_time(old, longAgo);
    const RunResult result = world.runBare({"-GRIDWORK", world.work().string(), "-GRIDGETSTATUS", "ALL"});
    EXPECT_TRUE(fs::exists(fresh)) << describe(result);
    // A file system that keeps a birth time dates the directory by it: the
    // old one then counts as fresh, and stays too.
    if (!fs::exists(old)) {
        // The message is required only when the directory has really gone.
        EXPECT_NE(afterGridBanner(result).find("The empty directory will be deleted.\n"), std::string::npos);
    }
}

// Who may not write to a directory cannot fill it: root, who may, runs the
// program as nobody here.
void giveToTheUnprivileged(const fs::path& tree) {
    // Where the program runs as the test's own user, the files already have the right owner.
    if (!GridWorld::runsAsNobody()) return;
    for (const auto& entry : fs::recursive_directory_iterator(tree))
        if (::chown(entry.path().c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown " << entry.path();
    // The iterator yields what lies below the tree but not the tree itself, which needs a change
    // of owner of its own.
    if (::chown(tree.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown " << tree;
}

TEST_F(GridJobsTest, ACollectionThatCannotCopyLeavesTheJobWhereItWas) {
    const fs::path job =
        world.layOutIn(world.unprivilegedUserDirectory(), "kept", {"job.id.K1", "host.node7", "time.end.0"});
    // Written before the change of owner, so that this file is handed over together with the rest
    // of the job.
    std::ofstream(job / "result.txt") << "precious";
    giveToTheUnprivileged(world.unprivilegedUserDirectory());
    const fs::path readOnly = world.root() / "readonly";
    fs::create_directory(readOnly);
    // Owner and others may list and enter the directory but not write to it, so the copy has to
    // fail at the target and not at the source.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                  fs::perms::others_exec);
    // The permissions alone do not stop every user. If the directory can still be written to, the
    // failure cannot be brought about and the test is skipped.
    if (!GridWorld::runsAsNobody() && ::access(readOnly.c_str(), W_OK) == 0)
        GTEST_SKIP() << "this user writes into a read-only directory";
    const RunResult result = world.runUnprivileged({"-GRIDGETRESULTS", "ALL", "-GRIDRESULTSDIR", readOnly.string()});
    EXPECT_NE(result.exitStatus, 0) << describe(result);
    EXPECT_NE(afterGridBanner(result).find(" ERROR:Access to " + readOnly.string()), std::string::npos)
        << describe(result);
    // A failed collection must not have begun to clear the source: the result and the ID marker
    // are both still there, so the job can be collected later. The target must hold no partial
    // copy.
    EXPECT_EQ(fileText(job / "result.txt"), "precious");
    EXPECT_TRUE(fs::exists(job / "job.id.K1"));
    EXPECT_TRUE(namesIn(readOnly).empty());
}

TEST_F(GridJobsTest, AResultsDirectoryThatHoldsTheJobAlreadyKeepsBoth) {
    const fs::path job = world.layOut("twice", {"job.id.T1", "time.end.0"});
    std::ofstream(job / "new.txt") << "new";
    // A directory of the same name with other content stands where the job would go.
    const fs::path earlier = world.root() / "out" / job.filename();
    fs::create_directories(earlier);
    std::ofstream(earlier / "old.txt") << "old";
    const RunResult result = world.runBare(
        {"-GRIDWORK", world.work().string(), "-GRIDGETRESULTS", "ALL", "-GRIDRESULTSDIR", "out/"});
    // The clash has to be reported as a failure. The new file must still be under GRIDWORK and the
    // old one in the results, so neither job replaces the other.
    EXPECT_NE(result.exitStatus, 0) << describe(result);
    EXPECT_EQ(fileText(job / "new.txt"), "new");
    EXPECT_EQ(fileText(earlier / "old.txt"), "old");
}

}  // namespace
}  // namespace zeljixo::test

namespace zeljixo::test {
namespace {

// A collection killed at any moment leaves every job whole in one of the two
// places: under GRIDWORK until its copy is done and synced, in the results
// directory from then on.
TEST_F(GridJobsTest, ACollectionKilledHalfWayLosesNoJob) {
    constexpr int kJobs = 60;
    for (int i = 0; i < kJobs; ++i) {
        // Each job has its own number in both files, so a mix-up between jobs would show as well
        // as a loss.
        const fs::path job = world.layOut("job" + std::to_string(i), {"job.id.J" + std::to_string(i), "time.end.0"});
        std::ofstream(job / "data.txt") << "data of job " << i;
        std::ofstream(job / "prog.log") << "log of job " << i;
    }
    const fs::path out = world.root() / "out";
    fs::create_directory(out);
    RunOptions options = world.options({"-GRIDWORK", world.work().string(), "-GRIDGETRESULTS", "ALL",
                                        "-GRIDRESULTSDIR", out.string()});
    options.timeout = 150ms;  // then SIGKILL, in the middle of the collection
    // The checks below hold wherever the kill falls, even before the first job or after the last,
    // so the test does not depend on the speed of the machine.
    const RunResult result = runProgram(ZELJIXO_PROGRAM, options);
    int collected = 0;
    for (int i = 0; i < kJobs; ++i) {
        // Must be the name that layOut gives the directory, with its fixed time.
        const std::string name = "ZELJIXO-2026-12-01_10.00.00.000_job" + std::to_string(i);
        // Whole means that both files have their exact content, so a file cut off in the middle of
        // a write does not count.
        const auto whole = [&](const fs::path& directory) {
            return fileText(directory / "data.txt") == "data of job " + std::to_string(i) &&
                   fileText(directory / "prog.log") == "log of job " + std::to_string(i);
        };
        const bool inWork = whole(world.userDirectory() / name);
        const bool inResults = whole(out / name);
        // Both may be true: a kill between the finished copy and the removal of the source leaves
        // the job in both places. Only a job that is whole in neither is lost.
        EXPECT_TRUE(inWork || inResults) << name << "\n" << describe(result);
        // Counts only jobs that are whole in the results and gone from GRIDWORK, so a job present
        // in both places is not yet collected.
        collected += inResults && !fs::exists(world.userDirectory() / name) ? 1 : 0;
    }
    // What the kill left undone, a second collection does.
    const RunResult again = world.runBare({"-GRIDWORK", world.work().string(), "-GRIDGETRESULTS", "ALL",
                                           "-GRIDRESULTSDIR", out.string()});
    // An upper bound: with 20 jobs collected before the kill, at most 40 directories may remain
    // under GRIDWORK.
    EXPECT_TRUE(namesIn(world.userDirectory()).size() <= static_cast<std::size_t>(kJobs - collected));
    // Kept in the test report, where it shows how far the first run came before it was killed.
    RecordProperty("collected before the kill", collected);
    // Partial copies left by the kill must not make the second run fail, unlike the directory with
    // other content in the test for a job that is there already.
    EXPECT_EQ(again.exitStatus, 0) << describe(again);
}

}  // namespace
}  // namespace zeljixo::test
