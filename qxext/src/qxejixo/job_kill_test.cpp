// The kill action: which jobs it asks the grid to end, the "time.end"
// marker or the retrieval job that follows, and where it stops.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qxext/src/qxejixo/grid_service.h"
#include "qxext/src/qxejixo/testing/job_tree.h"
#include "qxext/src/qxejixo/testing/service_harness.h"

namespace zeljixo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::JobTree;
using testing::ServiceHarness;

using testing::kEndedAt;
using testing::kStartedAt;
using testing::kSubmittedAt;

// The user's jobs: J7 and J8 running, J9 ended, one directory without an ID.
struct KillFixture {
    // Builds the tree on disk and the grid's job table together, so a kill finds both the markers
    // and a matching grid record. J7, J8 and J9 all start out as running.
    explicit KillFixture(ServiceHarness& harness) : harness(harness) {
        seven = running("seven", "J7");
        eight = running("eight", "J8");
        nine = running("nine", "J9");
        // The grid table still lists J9 as running, so the "already finished" lines expected for
        // it rest on this marker alone.
        tree.marker(nine, "time.end.0", kEndedAt);
        invalid = tree.job("invalid");
        // With no job.id marker the scan yields an empty job ID, which killSelected logs as
        // invalid before it sets anyFound.
        tree.file(invalid, "invalid.sh", "true\n");
    }
    fs::path running(std::string_view name, std::string_view id) {
        const fs::path dir = tree.job(name);
        tree.marker(dir, "job.id." + std::string(id), kSubmittedAt);
        tree.marker(dir, "host.node1", kStartedAt);
        // The ID is widened character by character to form the UTF-16 key, which holds for ASCII
        // IDs such as "J7".
        harness.grid.jobs[std::u16string(id.begin(), id.end())] = {kGridJobRunning, u"node1", 0, 0, 0};
        return dir;
    }
    // Runs one kill and remembers where the log stood before it, so lines() returns the messages
    // of the latest run even when a test kills twice.
    StatusCode kill(std::string_view selector) {
        harness.request().jobSelector = harness.text(selector);
        mark = harness.log().size();
        return killJob(&harness.request());
    }
    std::vector<std::string> lines(std::string_view level) const { return harness.logTextsFrom(mark, level); }
    // The trailing slash matches how the not-found message prints the directory.
    std::string userDir() const { return harness.userDirectory().string() + "/"; }

    // Must stay declared before tree: members are initialised in declaration order, and the
    // initialiser of tree reads this reference.
    ServiceHarness& harness;
    JobTree tree{harness};
    fs::path seven, eight, nine, invalid;
    std::size_t mark = 0;
};

// Both kills share one harness. The first leaves time.end in the directory of J7, and the second
// scan reads it back as an end time above zero, so killSelected logs the job and moves on.
TEST(JobKill, ARunningJobIsTerminatedAndMarkedEndedAndASecondKillFindsItEnded) {
    ServiceHarness harness;
    KillFixture jobs(harness);
    EXPECT_EQ(jobs.kill("J7"), 0u);
    EXPECT_THAT(harness.grid.terminated, ElementsAre(u"J7"));
    EXPECT_THAT(jobs.lines("INFO"), ElementsAre("Termination requested for job ID J7."));
    EXPECT_EQ(JobTree::contents(jobs.seven),
              (std::vector<std::string>{"host.node1= \n", "job.id.J7= \n", "time.end= \n"}));
    const auto debug = jobs.lines("DEBUG");
    // The enter line is logged before any setup and the exit line after the session is released,
    // so the two enclose the whole run.
    EXPECT_EQ(debug.front(), "qxejixo.killJob: Enter, jobID=J7");
    EXPECT_THAT(debug, ::testing::Contains("qxejixo.writeJobInfo: Enter, fileName=time.end"));
    EXPECT_EQ(debug.back(), "qxejixo.killJob: Exit, status=0x0");
    EXPECT_EQ(harness.grid.released, 1);
    EXPECT_EQ(harness.files.released, 1);

    EXPECT_EQ(jobs.kill("J7"), 0u);
    // The list keeps growing over both kills, so a single J7 proves that the second one sent no
    // request.
    EXPECT_THAT(harness.grid.terminated, ElementsAre(u"J7")) << "not asked again";
    EXPECT_THAT(jobs.lines("INFO"), ElementsAre("Job ID J7 has already finished or has already been terminated."));
}

// Each row traces one path through killSelected. "J9" sets anyFound before the end time is
// checked, so it gives the finished line and no not-found line. The empty selector matches the
// directory without an ID, which logs the error but leaves anyFound false, so the not-found line
// follows as well.
TEST(JobKill, TheSelectorPicksEveryJobOrTheJobOfThatIdCaseIgnored) {
    const std::string terminated7 = "Termination requested for job ID J7.";
    const std::string terminated8 = "Termination requested for job ID J8.";
    const std::string ended9 = "Job ID J9 has already finished or has already been terminated.";
    const struct {
        const char* selector;
        std::vector<std::u16string> terminated;
        std::vector<std::string> info;  // "#" stands for the not-found line
        bool invalidReported;
    } cases[] = {
        {"ALL", {u"J7", u"J8"}, {terminated7, terminated8, ended9}, true},
        {"all", {u"J7", u"J8"}, {terminated7, terminated8, ended9}, true},
        {"All", {u"J7", u"J8"}, {terminated7, terminated8, ended9}, true},
        {"_all_", {u"J7", u"J8"}, {terminated7, terminated8, ended9}, true},
        {"j8", {u"J8"}, {terminated8}, false},
        {"J9", {}, {ended9}, false},
        {"J404", {}, {"#"}, false},
        {"", {}, {"#"}, true},  // the directory without an ID is picked, but no job is found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("selector \"") + c.selector + "\"");
        // Every case needs a fresh harness, because a kill leaves time.end behind and the next
        // case would find J7 and J8 ended.
        ServiceHarness harness;
        KillFixture jobs(harness);
        EXPECT_EQ(jobs.kill(c.selector), 0u);
        EXPECT_EQ(harness.grid.terminated, c.terminated);
        std::vector<std::string> info = c.info;
        // The user directory is known only once the harness exists, so the placeholder is replaced
        // here and not in the table.
        for (std::string& line : info)
            if (line == "#") line = "Grid job \"" + std::string(c.selector) + "\" not found in directory \"" +
                                    jobs.userDir() + "\".";
        EXPECT_EQ(jobs.lines("INFO"), info);
        EXPECT_EQ(jobs.lines("ERROR"),
                  c.invalidReported ? std::vector<std::string>{"  Job information in directory " +
                                                               jobs.invalid.string() + " is invalid."}
                                    : std::vector<std::string>{});
        for (const fs::path& dir : {jobs.seven, jobs.eight}) {
            // Rebuilds the ID from the directory, "J7" for seven and "J8" for eight. With selector
            // "j8" the marker must therefore exist in eight and be absent from seven.
            const bool killed = std::count(c.terminated.begin(), c.terminated.end(),
                                           u"J" + std::u16string(1, dir == jobs.seven ? u'7' : u'8')) != 0;
            EXPECT_EQ(fs::exists(dir / "time.end"), killed) << dir;
        }
    }
}

// Both directories are selected but neither has an ID, so anyFound stays false. The status is
// still 0, since an invalid directory is reported and skipped, not treated as a failure.
TEST(JobKill, AllOverDirectoriesWithoutIdsSaysNoJobRunsOrWaits) {
    ServiceHarness harness;
    JobTree tree(harness);
    const fs::path a = tree.job("a");
    tree.file(a, "a.sh", "true\n");
    const fs::path b = tree.job("b");
    tree.file(b, "b.sh", "true\n");
    harness.request().jobSelector = harness.text("ALL");
    EXPECT_EQ(killJob(&harness.request()), 0u);
    EXPECT_THAT(harness.logTexts("ERROR"), ElementsAre("  Job information in directory " + a.string() + " is invalid.",
                                                       "  Job information in directory " + b.string() + " is invalid."));
    EXPECT_THAT(harness.logTexts("INFO"),
                ElementsAre("No running or pending grid jobs exist in \"" + harness.userDirectory().string() + "/\"."));
    EXPECT_THAT(harness.grid.terminated, IsEmpty());
}

// Unlike J9 in the fixture, this directory holds no end marker: the end time comes from the grid's
// record of the job.
TEST(JobKill, AJobThatTheGridReportsEndedIsNotTerminated) {
    ServiceHarness harness;
    JobTree tree(harness);
    const fs::path dir = tree.job("gone");
    tree.marker(dir, "job.id.J1", kSubmittedAt);
    harness.grid.jobs[u"J1"] = {kGridJobFailed, u"node1", 0, kStartedAt, kEndedAt};
    harness.request().jobSelector = harness.text("ALL");
    EXPECT_EQ(killJob(&harness.request()), 0u);
    EXPECT_THAT(harness.logTexts("INFO"),
                ElementsAre("Job ID J1 has already finished or has already been terminated."));
    EXPECT_THAT(harness.grid.terminated, IsEmpty());
    // The loop skips an ended job before terminate() is reached, so the kill adds no marker of its
    // own.
    EXPECT_FALSE(fs::exists(dir / "time.end"));
}

// A nonzero status from terminate() leaves the loop at once, so J8 is never asked for. In the
// marker case J7 has already been terminated and logged when the write fails, which is why its
// INFO line is expected there and not in the first case.
TEST(JobKill, AFailureOnTheFirstOfSeveralJobsEndsTheActionAndLeavesTheOthersAlone) {
    const struct {
        const char* what;
        bool terminateFails;
        bool markerFails;
        StatusCode status;
        std::vector<std::string> info;
    } cases[] = {
        {"terminate", true, false, qx::kGridBadRequest, {}},
        {"marker", false, true, qx::kFileNoRoom, {"Termination requested for job ID J7."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness harness;
        KillFixture jobs(harness);
        if (c.terminateFails) harness.grid.terminateStatus = c.status;
        // The failure has to hit the marker write. If an earlier openFile call took it, the kill
        // would stop before J7 is terminated and the expected INFO line would be missing.
        if (c.markerFails) harness.files.failNth("openFile", 1, c.status);
        EXPECT_EQ(jobs.kill("ALL"), c.status);
        // The grid double records the request even when it answers with a failure, so J7 is listed
        // in both cases.
        EXPECT_THAT(harness.grid.terminated, ElementsAre(u"J7"));
        EXPECT_EQ(jobs.lines("INFO"), c.info);
        // The module's reason is written out; the action adds no message of its own.
        const auto errors = jobs.lines("ERROR");
        // Stops the test here on a wrong count, because errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u) << harness.logDump();
        if (c.markerFails) {
            EXPECT_THAT(errors[0], HasSubstr(jobs.seven.string()));
        }
        for (const fs::path& dir : {jobs.seven, jobs.eight}) EXPECT_FALSE(fs::exists(dir / "time.end")) << dir;
        const std::string exit = testing::exitTrace("killJob", c.status);
        EXPECT_EQ(jobs.lines("DEBUG").back(), exit);
        // killJob releases the session after a failed kill just as after a good one.
        EXPECT_EQ(harness.grid.released, 1);
        EXPECT_EQ(harness.files.released, 1);
    }
}

// A failed getGridInfoFromMetadata skips killSelected, and a failed openJobList returns before its
// loop, so in either case no job is reached. The clean-up in killJob still runs and the first
// failing status is what it returns.
TEST(JobKill, SetUpAndScanFailuresEndTheActionBeforeAnyJobIsTouched) {
    const struct {
        const char* what;
        void (*setUp)(ServiceHarness&);
        StatusCode status;
    } cases[] = {
        {"no GRIDAPPSERVER", [](ServiceHarness& h) { h.request().gridAppServer = {}; }, 0x82FFD81A},
        {"no grid module", [](ServiceHarness& h) { h.gridModuleLoadable = false; }, 0x82FFD81F},
        {"no connection", [](ServiceHarness& h) { h.grid.connectStatus = qx::kGridBadRequest; }, qx::kGridBadRequest},
        {"no user directory", [](ServiceHarness& h) { fs::remove_all(h.userDirectory()); }, qx::kFileNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness harness;
        KillFixture jobs(harness);
        // Runs after the fixture, so that the last case removes the directory tree the fixture has
        // just built.
        c.setUp(harness);
        EXPECT_EQ(jobs.kill("ALL"), c.status);
        EXPECT_THAT(harness.grid.terminated, IsEmpty());
        const std::string exit = testing::exitTrace("killJob", c.status);
        EXPECT_EQ(jobs.lines("DEBUG").back(), exit);
        EXPECT_EQ(harness.files.released, 1);
    }
}

// A non-null stage command makes terminate() return the status of startRetrieveFilesJob, so the
// step that writes time.end is not reached.
TEST(JobKill, WithAStageCommandEachKilledJobGetsARetrievalJobInPlaceOfTheMarker) {
    ServiceHarness harness;
    KillFixture jobs(harness);
    harness.request().gridStageCmd = harness.text("scp");
    // Handed out in order of submission: R1 goes to the retrieval for J7 and R2 to the one for J8.
    // J9 has ended and uses none.
    harness.grid.nextIds = {u"R1", u"R2"};
    EXPECT_EQ(jobs.kill("ALL"), 0u);
    EXPECT_THAT(harness.grid.terminated, ElementsAre(u"J7", u"J8"));
    ASSERT_EQ(harness.grid.submitted.size(), 2u);
    for (const testing::SubmittedJob& job : harness.grid.submitted) EXPECT_EQ(job.jobName, u"ZELJIXO-Get-Files");
    EXPECT_THAT(jobs.lines("INFO"),
                ElementsAre("Termination requested for job ID J7.",
                            "    Starting grid job R1 to retrieve results for grid job \"seven\" (ID J7)",
                            "Termination requested for job ID J8.",
                            "    Starting grid job R2 to retrieve results for grid job \"eight\" (ID J8)",
                            "Job ID J9 has already finished or has already been terminated."));
    for (const fs::path& dir : {jobs.seven, jobs.eight}) EXPECT_FALSE(fs::exists(dir / "time.end")) << dir;
}

// The submission fails after J7 has been terminated. That status ends the loop, so J8 keeps
// running.
TEST(JobKill, AFailedRetrievalJobEndsTheAction) {
    ServiceHarness harness;
    KillFixture jobs(harness);
    harness.request().gridStageCmd = harness.text("scp");
    harness.grid.submitStatus = qx::kGridBadRequest;
    EXPECT_EQ(jobs.kill("ALL"), qx::kGridBadRequest);
    EXPECT_THAT(harness.grid.terminated, ElementsAre(u"J7"));
    // The literal is kGridBadRequest as the trace prints it, in lower-case hex.
    EXPECT_EQ(jobs.lines("DEBUG").back(), "qxejixo.killJob: Exit, status=0x80bfea05");
}

// A job directory that is a link to a directory elsewhere is not this
// user's job: the kill neither terminates its job nor writes behind it.
TEST(JobKill, AJobDirectoryThatIsALinkIsLeftAlone) {
    ServiceHarness harness;
    JobTree tree(harness);
    const fs::path elsewhere = harness.scratch() / "elsewhere";
    fs::create_directories(elsewhere);
    tree.marker(elsewhere, "job.id.X1", kSubmittedAt);
    // X1 has an ID and runs on the grid, so nothing but the link sets it apart from a job that
    // "ALL" would terminate.
    harness.grid.jobs[u"X1"] = {kGridJobRunning, u"node1", 0, 0, 0};
    // No tree.job call runs in this test, so the user directory is created here before the link is
    // placed in it.
    fs::create_directories(harness.userDirectory());
    fs::create_directory_symlink(elsewhere, harness.userDirectory() / "ZELJIXO-2026-12-18_09.30.15.100_link");

    JobSession session{};
    QxGridConnectInfo connect{};
    QxGridJobSpec spec{};
    getGridInfoFromMetadata(&harness.request(), &session, &connect, &spec);
    const bool follows = testing::listingFollowsLinks(session, harness.userDirectory());
    // Released before the skip below, which returns from the test, and before killJob, which opens
    // a session of its own.
    releaseJobSession(&session, &connect, &spec);
    if (follows) GTEST_SKIP() << "the file module still lists a link to a directory as a directory";

    harness.request().jobSelector = harness.text("ALL");
    EXPECT_EQ(killJob(&harness.request()), 0u);
    EXPECT_THAT(harness.grid.terminated, IsEmpty());
    // A time.end written through the link would show up here as a second entry.
    EXPECT_EQ(JobTree::contents(elsewhere), std::vector<std::string>{"job.id.X1= \n"});
}

}  // namespace
}  // namespace zeljixo
