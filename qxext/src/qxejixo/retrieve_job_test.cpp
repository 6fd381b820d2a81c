// The retrieval job "ZELJIXO-Get-Files": its argument text piece by piece,
// its workload list and options, and what stops it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "qxext/src/qxejixo/job_collect.h"
#include "qxext/src/qxejixo/testing/job_tree.h"
#include "qxext/src/qxejixo/testing/service_harness.h"

namespace zeljixo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::JobTree;
using testing::ServiceHarness;


// A session with the scan standing on the user's one job, "staged" (J1),
// as the kill and the results actions hold it when they start the job.
class RetrievalJob {
public:
    // Sets up the job tree and the request but opens nothing, so a test can still change the
    // request or the harness before open() reads them.
    explicit RetrievalJob(ServiceHarness& harness) : harness_(harness) {
        JobTree tree(harness);
        dir = tree.job("staged");
        // The marker's name carries the grid id J1, which the log line of the retrieval job
        // repeats.
        tree.marker(dir, "job.id.J1", testing::kSubmittedAt);
        harness.request().gridStageCmd = harness.text("scp");
        // One id for each of the two submissions that the longest test makes; R1 is the first to
        // be handed out.
        harness.grid.nextIds = {u"R1", u"R2"};
    }
    // Ends the scan before the session it runs on is released. The harness must outlive this
    // object, so tests declare it first.
    ~RetrievalJob() {
        endJobScan(&session, &info);
        releaseJobSession(&session, &connect, &spec);
    }
    // A copy would end the same scan and release the same session twice.
    RetrievalJob(const RetrievalJob&) = delete;
    RetrievalJob& operator=(const RetrievalJob&) = delete;

    // Opens the session and the scan; false when the scan has no job.
    bool open() {
        // The result is not checked here, because a test may want a session without a grid
        // connection; the scan below still has to find the job.
        getGridInfoFromMetadata(&harness_.request(), &session, &connect, &spec);
        return openJobList(&session, &info) == 0 && getNextJobInfo(&session, &info);
    }
    // May be called repeatedly on the same spec, as an action with several jobs does.
    StatusCode start() { return startRetrieveFilesJob(&session, &spec, &info); }

    // The expected texts take the path and the name of the job directory from here.
    fs::path dir;
    JobSession session{};
    QxGridConnectInfo connect{};
    QxGridJobSpec spec{};
    JobInfo info{};

private:
    ServiceHarness& harness_;
};

// Each case changes one input of the argument text and compares the whole text, so a missing
// piece, a wrong order or a stray comma fails it.
TEST(RetrievalJob, TheArgumentTextTellsTheGridWhoseFilesComeBackFromWhere) {
    const struct {
        const char* what;
        std::u16string user;
        const char* workRem;  // GRIDWORKREM, or null
        const char* stageHost;
        bool forceClean;
        std::string workDirectory;  // "@" stands for the job directory's path, "#" for its name
        std::string daemonHost;
    } cases[] = {
        {"the local job directory", u"tester", nullptr, nullptr, false, "@", "node1.example.com"},
        {"a remote directory with a slash", u"tester", "/grid/work", nullptr, false, "/grid/work/tester/#",
         "node1.example.com"},
        {"a remote directory without one", u"tester", "\\\\fs\\work", nullptr, false, "\\\\fs\\work\\tester\\#",
         "node1.example.com"},
        {"a slash anywhere decides", u"tester", "D:\\grid/work", nullptr, false, "D:\\grid/work/tester/#",
         "node1.example.com"},
        {"a stage host", u"tester", nullptr, "stage.example.com", false, "@", "stage.example.com"},
        {"forced cleaning", u"tester", nullptr, nullptr, true, "@", "node1.example.com"},
        {"a user name with a domain", u"alice@corp.example", "/r", nullptr, false, "/r/alice/#",
         "node1.example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness harness;
        harness.userName = c.user;
        RetrievalJob job(harness);
        // Request fields are set before open(), and fields left alone stay null, which selects the
        // local directory and the local host.
        if (c.workRem) harness.request().gridWorkRem = harness.text(c.workRem);
        if (c.stageHost) harness.request().gridStageHost = harness.text(c.stageHost);
        harness.request().gridForceClean = c.forceClean ? 1 : 0;
        ASSERT_TRUE(job.open()) << harness.logDump();
        EXPECT_EQ(job.start(), 0u);

        std::string workDirectory = c.workDirectory;
        // The directory exists only once the fixture has made it, so the table holds placeholders
        // that are filled in here.
        if (workDirectory == "@") workDirectory = job.dir.string();
        if (const std::size_t at = workDirectory.find('#'); at != std::string::npos)
            workDirectory.replace(at, 1, job.dir.filename().string());
        const std::string expected = "ZELGETRESULTS:" + ServiceHarness::utf8(c.user) + ",\"ZELBATCHWRKDIR:'" +
                                     workDirectory + "'\",ZELDAEMONHOST:" + c.daemonHost +
                                     ",ZELSTAGECMD:scp,ZELJOBDIR:" + job.dir.filename().string() +
                                     (c.forceClean ? ",ZELFORCECLEAN:1" : "");
        // Stops the case here if nothing was submitted, since the next line indexes the list.
        ASSERT_EQ(harness.grid.submitted.size(), 1u);
        const testing::SubmittedJob& submitted = harness.grid.submitted[0];
        EXPECT_EQ(ServiceHarness::utf8(submitted.argumentText), expected);
        // The unit after the counted length must be zero, so that a reader that ignores the length
        // also stops there.
        EXPECT_TRUE(submitted.argumentTerminated);
        EXPECT_EQ(submitted.flags & kJobSpecHasArguments, kJobSpecHasArguments);
        EXPECT_EQ(submitted.jobName, u"ZELJIXO-Get-Files");
        EXPECT_THAT(harness.logTexts("INFO"),
                    ElementsAre("    Starting grid job R1 to retrieve results for grid job \"staged\" (ID J1)"));
        // A superset check, because opening the session and the scan may log debug lines of their
        // own.
        EXPECT_THAT(harness.logTexts("DEBUG"),
                    ::testing::IsSupersetOf({"qxejixo.startRetrieveFilesJob: Enter",
                                             "qxejixo.startRetrieveFilesJob: Exit, status=0x0"}));
    }
}

// Starts two jobs on one spec and expects the same list and options in both. Appending to the
// previous list would give "normal,long,gpu,gpu" for the second one.
TEST(RetrievalJob, EachJobOfAnActionAsksForTheServersWorkloadsAndTheRequestedOne) {
    const struct {
        const char* what;
        std::u16string serverList;
        const char* workload;
        const char* jobOptions;
        std::u16string list;
        std::u16string options;
    } cases[] = {
        {"no workload", u"normal,long", nullptr, nullptr, u"normal,long", u""},
        {"a workload", u"normal,long", "gpu", "-q fast", u"normal,long,gpu", u"-q fast"},
        {"no server list", u"", "gpu", nullptr, u"gpu", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness harness;
        // Set before open(), which is where the session fetches the server's list.
        harness.grid.workloads = c.serverList;
        RetrievalJob job(harness);
        if (c.workload) harness.request().gridWorkload = harness.text(c.workload);
        if (c.jobOptions) harness.request().gridJobOpts = harness.text(c.jobOptions);
        ASSERT_TRUE(job.open());
        EXPECT_EQ(job.start(), 0u);
        // The second start has to replace the copies that the first one left in the spec.
        EXPECT_EQ(job.start(), 0u);
        ASSERT_EQ(harness.grid.submitted.size(), 2u);
        for (const testing::SubmittedJob& submitted : harness.grid.submitted) {
            EXPECT_EQ(submitted.workloadList, c.list);
            EXPECT_EQ(submitted.jobOptions, c.options);
        }
    }
}

// What the job made and did not hand to the job spec: the blocks of the
// request's pool that were made since "before" and that the job spec does not hold.
std::set<const void*> strayBlocks(const ServiceHarness& harness, const std::set<const void*>& before,
                                  const QxGridJobSpec& spec) {
    // A set difference: blocks alive now, less those alive before, less the four texts that the
    // spec owns. What is left has no owner.
    std::set<const void*> stray;
    for (const void* block : harness.liveBlocks())
        if (!before.contains(block)) stray.insert(block);
    // Erasing a null or borrowed pointer does nothing, so fields that were not filled need no
    // check.
    for (const WideText* text : {&spec.specJobName, &spec.workloadList, &spec.argumentText, &spec.jobOptions})
        stray.erase(text->text);
    return stray;
}

// The allocation limits follow the order of the steps. The job name takes the first block, a
// remote work directory the second and the argument text the next, so a limit of 1 stops at the
// directory, or at the argument text when the directory is local.
TEST(RetrievalJob, FailuresToBuildTheJobEndItWithTheirMessages) {
    const struct {
        const char* what;
        const char* workRem;  // "#": one too long to form
        int allocations;      // how many succeed; -1: all
        bool submitFails;
        StatusCode status;
        std::vector<std::string> errors;
    } cases[] = {
        {"no room for the work directory", "/grid/work", 1, false, qx::kOutOfMemory,
         {"Cannot allocate memory for grid work directory path."}},
        {"no room for the argument text", "/grid/work", 2, false, qx::kOutOfMemory,
         {"Cannot allocate memory for the grid argument."}},
        {"no room for the argument text, local directory", nullptr, 1, false, qx::kOutOfMemory,
         {"Cannot allocate memory for the grid argument."}},
        {"a work directory too long to form", "#", -1, false, 0x803FC0A1,
         {"Cannot format the grid work directory path name."}},
        {"a refused submission", "/grid/work", -1, true, qx::kGridBadRequest,
         {"A grid record, session or argument is missing or not valid."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness harness;
        RetrievalJob job(harness);
        if (c.workRem) {
            // The base alone has 2101 units, more than the 2048 that the path buffer holds, so the
            // allocation succeeds and the formatting fails.
            harness.request().gridWorkRem =
                harness.text(std::string(c.workRem) == "#" ? "/" + std::string(2100, 'w') : c.workRem);
        }
        // The table's status serves both as what the fake returns and as what start() must pass on
        // unchanged.
        if (c.submitFails) harness.grid.submitStatus = c.status;
        ASSERT_TRUE(job.open());
        // Taken after open(), so the checks below see the lines of start() alone.
        const std::size_t mark = harness.log().size();
        // Blocks that the session and the scan already hold are not counted as strays.
        const std::set<const void*> before = harness.liveBlocks();
        // Armed after open(), so that the count starts with the first allocation of start().
        if (c.allocations >= 0) harness.failAllocationsAfter(c.allocations);
        EXPECT_EQ(job.start(), c.status);
        // Lifts the limit again before the checks and the release of the session.
        harness.failAllocationsAfter(-1);
        EXPECT_EQ(harness.logTextsFrom(mark, "ERROR"), c.errors);
        EXPECT_THAT(harness.logTextsFrom(mark, "INFO"), IsEmpty()) << "no retrieval job was started";
        const std::string exit = testing::exitTrace("startRetrieveFilesJob", c.status);
        // The exit trace with the failing status must be the last debug line, even when the chain
        // ended early.
        EXPECT_EQ(harness.logTextsFrom(mark, "DEBUG").back(), exit);
        // Texts already moved into the spec may stay, since they are released with it. The path
        // buffer belongs to the job and must be gone by now.
        EXPECT_THAT(strayBlocks(harness, before, job.spec), IsEmpty()) << "the work directory's buffer went back";
    }
}

TEST(RetrievalJob, WithoutAGridConnectionNothingIsBuiltOrSubmitted) {
    ServiceHarness harness;
    // Makes the connection fail while the module itself is present, so the session is left without
    // a grid session.
    harness.grid.connectStatus = qx::kGridBadRequest;
    RetrievalJob job(harness);
    // The scan has to work without the grid, or the test would not reach the start.
    ASSERT_TRUE(job.open());
    const std::size_t mark = harness.log().size();
    // An unchanged count shows that not even the job name was copied, which is the first thing a
    // started job builds.
    const int allocated = harness.allocationCount();
    const StatusCode status = job.start();
    // The exact status is left open; it only has to be a failure and to match the exit trace.
    EXPECT_NE(status, 0u);
    EXPECT_EQ(harness.allocationCount(), allocated);
    EXPECT_THAT(harness.grid.submitted, IsEmpty());
    const std::string exit = testing::exitTrace("startRetrieveFilesJob", status);
    EXPECT_THAT(harness.logTextsFrom(mark, ""), ElementsAre("qxejixo.startRetrieveFilesJob: Enter", exit));
}

}  // namespace
}  // namespace zeljixo
