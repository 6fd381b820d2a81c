// The Slurm provider through the module's table, over a Slurm client that
// the test plays: what a submit asks of Slurm and leaves on disk, how states
// map, how few requests a status action costs, and the failures.
#include "runtime/grid/slurm_provider.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <map>

#include "qx/grid.h"
#include "runtime/grid/grid_module.h"
#include "runtime/grid/job_file.h"
#include "runtime/grid/state_directory.h"
#include "runtime/grid/test_support.h"
#include "runtime/kernel/utf.h"

namespace qxgrid {
namespace {

using qxgridtest::connectInfoFrom;
using qxgridtest::contentOf;
using qxgridtest::RecordingContext;
using qxgridtest::ScratchDirectory;
using qxgridtest::wide;
using qxgridtest::widened;
using qxgridtest::writeFile;
namespace fs = std::filesystem;

// Three servers, one for each situation: "Cluster" sets options, restart and its own runner path,
// "Plain Cluster" leaves them all out, and "Bad Options" carries a site option that the provider
// refuses, which shows at the submit and not at the connect.
constexpr char kDefinition[] = R"(<gridDefinition>
  <applicationServer name="Cluster">
    <gridServer provider="slurm">
      <batchCommand>/bin/sh</batchCommand>
      <workload>batch</workload>
      <workload>long</workload>
      <sbatchOptions>--time=60 --comment=site</sbatchOptions>
      <restart>yes</restart>
      <nodeRunner>/opt/zeljixo/zelnode</nodeRunner>
    </gridServer>
  </applicationServer>
  <applicationServer name="Plain Cluster">
    <gridServer provider="slurm"/>
  </applicationServer>
  <applicationServer name="Bad Options">
    <gridServer provider="slurm"><sbatchOptions>--output=/tmp/x</sbatchOptions></gridServer>
  </applicationServer>
</gridDefinition>
)";

// A cluster as the test sets it up; it keeps every request.
class FakeSlurm final : public SlurmClient {
public:
    // The request is kept before the error is looked at, so a refused submit counts in submitted
    // too. An accepted one gets nextId, which then moves on: 42 first, then 43.
    SlurmSubmitted submit(const SlurmJobRequest& request) override {
        submitted.push_back(request);
        if (submitError) return {0, submitError};
        return {nextId++, {}};
    }
    // Counts the call before it can fail, so that a test can tell one failed load from a load
    // repeated for each job.
    SlurmJobs loadUserJobs(std::uint32_t userId) override {
        ++userLoads;
        lastUser = userId;
        if (loadError) return {{}, loadError};
        SlurmJobs loaded;
        for (const auto& [id, job] : jobs) loaded.jobs.push_back(job);
        return loaded;
    }
    // A non-empty jobSequence goes before the jobs map, and the ID is then not looked at. This
    // lets one job change from poll to poll without the test stepping in while terminate waits.
    SlurmJobs loadJob(std::uint32_t id) override {
        ++jobLoads;
        if (!jobSequence.empty()) {
            SlurmJobRecord next = jobSequence.front();
            // The last record stays in the queue, so a caller that polls on keeps getting it:
            // after running, completing, done, the fourth call answers done again. A single record
            // therefore stands for a job that never changes.
            if (jobSequence.size() > 1) jobSequence.pop_front();
            return {{next}, {}};
        }
        const auto found = jobs.find(id);
        if (found == jobs.end()) return {{}, {SlurmFailure::unknownJob, "Invalid job id specified"}};
        return {{found->second}, {}};
    }
    // Only notes the ID. The record in jobs keeps its phase, so a test must itself set up what the
    // controller shows after a cancel.
    SlurmError cancel(std::uint32_t id) override {
        cancelled.push_back(id);
        return cancelError;
    }

    // Replaces a record with the same ID, which is how a test lets a job move on between two
    // questions, say from running to completed.
    void add(SlurmJobRecord job) { jobs[job.id] = std::move(job); }

    std::uint32_t nextId = 42;
    std::map<std::uint32_t, SlurmJobRecord> jobs;
    std::deque<SlurmJobRecord> jobSequence;  // what loadJob answers, one after another
    std::vector<SlurmJobRequest> submitted;
    std::vector<std::uint32_t> cancelled;
    // A default SlurmError tests as false and means success. One that is set stays in force for
    // later calls until the test replaces it.
    SlurmError submitError, loadError, cancelError;
    int userLoads = 0;
    int jobLoads = 0;
    std::uint32_t lastUser = 0;
};

// Fills in all three times whatever the phase, ten seconds apart, so even a pending job has a
// start and an end here. The mapping has to drop the ones that are not real, and a mixed-up pair
// shows in the comparison.
SlurmJobRecord jobRecord(std::uint32_t id, SlurmJobPhase phase, std::string host = "node3") {
    SlurmJobRecord job;
    job.id = id;
    job.phase = phase;
    job.batchHost = std::move(host);
    job.submitTime = 1'800'000'000;
    job.startTime = 1'800'000'010;
    job.endTime = 1'800'000'020;
    return job;
}



// Each test gets its own scratch directory, fake cluster and module. The tests connect themselves,
// so that they can prepare openReason or the fake's errors first; the fake can still be changed
// after the connect, since test and session share it.
class SlurmProviderTest : public testing::Test {
protected:
    void SetUp() override {
        writeFile(scratch.path() / "grid.xml", kDefinition);
        stateRoot = scratch.path() / "state";
        // The runner path given here is not the one that "Cluster" uses: its <nodeRunner> wins,
        // and the submit test looks for that path in the script.
        ModuleSetup setup{(scratch.path() / "grid.xml").string(), stateRoot.string(), "/here/zelnode"};
        // A short grace keeps the test that waits it out brief: 0.3 seconds and the provider's
        // margin of 5 make the 5.3 seconds in its message.
        setup.terminationGraceMs = 300;
        // Reads openReason when the module calls it, not when it is set up, so a test may still
        // set the reason in its body. A null client together with a reason stands for a library
        // that cannot be loaded.
        setup.openSlurm = [this](std::string* reason) -> std::shared_ptr<SlurmClient> {
            if (!openReason.empty()) *reason = openReason;
            return openReason.empty() ? slurm : nullptr;
        };
        grid = createGridModule(std::move(setup));
        ASSERT_NE(grid, nullptr);
    }
    // Goes backwards through what was acquired: the session first, then the server info, the
    // module last, since the first two are given back through the module's own table. A failed
    // connect leaves session null, and there is nothing to disconnect.
    void TearDown() override {
        if (session) grid->disconnect(grid, session, &context.context);
        grid->freeServerInfo(grid, &info, &context.context);
        grid->base.release(&grid->base);
    }

    // Overwrites info and session without giving back what they hold, so a test that connects a
    // second time must disconnect and free the info first, as the loops over several servers do.
    StatusCode connect(const std::u16string& server = u"Cluster") {
        info = QxGridServerInfo{};
        info.size = sizeof info;
        if (StatusCode status = grid->getServerInfo(grid, server.data(), static_cast<std::int64_t>(server.size()),
                                                    &info, &context.context)) {
            return status;
        }
        const QxGridConnectInfo connectInfo = connectInfoFrom(info);
        return grid->connect(grid, &connectInfo, &session, &context.context);
    }

    // Changes id only on success. The job name is fixed to "report", which the failure tests
    // expect in the message; idRoom is the room for the ID that the module is told of.
    StatusCode submit(std::string& id, std::string workloads = "batch,long", std::string options = "",
                      std::uint32_t flags = kJobSpecHasArguments, std::int64_t idRoom = 64) {
        // The job spec holds only pointers and lengths, so these strings have to be locals that
        // live until submitJob has returned.
        const std::u16string arguments = wide(argumentText);
        const std::u16string name = u"report";
        const std::u16string workloadList = wide(workloads);
        const std::u16string jobOptions = wide(options);
        QxGridJobSpec spec{};
        spec.specSize = sizeof spec;
        spec.specJobName = {name.c_str(), static_cast<std::int64_t>(name.size())};
        spec.argumentText = {arguments.c_str(), static_cast<std::int64_t>(arguments.size())};
        spec.workloadList = {workloadList.c_str(), static_cast<std::int64_t>(workloadList.size())};
        // Without options the field keeps its null text from the zeroed spec, so most submits go
        // the way of a caller that sets no options at all.
        if (!options.empty()) spec.jobOptions = {jobOptions.c_str(), static_cast<std::int64_t>(jobOptions.size())};
        spec.specFlags = flags;
        char16_t buffer[65] = {};
        // Goes in as the room for the ID and comes back as its length: 64 becomes 2 for the ID 42.
        std::int64_t length = idRoom;
        const StatusCode status = grid->submitJob(grid, session, &spec, buffer, &length, &context.context);
        if (status == 0) id = qxrt::utf16ToUtf8({buffer, static_cast<std::size_t>(length)});
        return status;
    }

    struct Status {
        StatusCode result;
        QxGridJobStatus record;
        std::string host;
    };
    // Returns the module's record after it has been freed, so callers may read its state and times
    // but not its texts; the host is there as a copy.
    Status statusOf(const std::string& id) {
        const std::u16string jobId = wide(id);
        Status status{};
        status.result = grid->getJobStatus(grid, session, jobId.data(), static_cast<std::int64_t>(jobId.size()),
                                           &status.record, &context.context);
        const WideText& host = status.record.executionHost;
        // The copy must come before freeJobStatus, which gives the text back. A job that has no
        // host yet has a null text here and leaves the string empty.
        if (host.text) status.host = qxrt::utf16ToUtf8({host.text, static_cast<std::size_t>(host.length)});
        grid->freeJobStatus(grid, &status.record, &context.context);
        return status;
    }

    StatusCode terminate(const std::string& id) {
        const std::u16string jobId = wide(id);
        return grid->terminateJob(grid, session, jobId.data(), static_cast<std::int64_t>(jobId.size()),
                                  &context.context);
    }

    std::vector<fs::path> jobStateDirectories() const {
        std::vector<fs::path> found;
        std::error_code ignored;
        // With the error code, a directory that does not exist gives an empty range instead of an
        // exception, so "no files left" holds as well when nothing was ever submitted.
        for (const auto& entry : fs::directory_iterator(slurmStateRoot(stateRoot.string()) + "/jobs", ignored)) {
            found.push_back(entry.path());
        }
        return found;
    }

    ScratchDirectory scratch;
    fs::path stateRoot;
    std::shared_ptr<FakeSlurm> slurm = std::make_shared<FakeSlurm>();
    std::string openReason;
    QxGridModule* grid = nullptr;
    QxGridServerInfo info{};
    QxGridSession* session = nullptr;
    RecordingContext context;
    // Holds commas and both kinds of quotes, so the comparison with the job file also shows that
    // they come through writing and parsing unchanged.
    std::string argumentText = "ZELBATCHZELPGM:report.sh,ZELWANTJOBINFO:1,\"ZELBATCHWRKDIR:'/grid/me/ZELJIXO-x_report'\"";
};

// The reason that openSlurm gives has to reach the user word for word, as the second insert of the
// one message, after the provider's name.
TEST_F(SlurmProviderTest, ALibraryThatCannotBeUsedFailsTheConnectWithItsReason) {
    openReason = "the Slurm library cannot be loaded: libslurm.so.38: cannot open shared object file";
    EXPECT_EQ(connect(), qx::kGridProviderUnavailable);
    EXPECT_EQ(session, nullptr);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].status, widened(qx::kGridProviderUnavailable));
    EXPECT_EQ(context.recorded[0].first, u"slurm");
    EXPECT_EQ(context.recorded[0].second, wide(openReason));
}

TEST_F(SlurmProviderTest, ASubmitRunsTheNodeRunnerWithTheArgumentTextInAPrivateFile) {
    ASSERT_EQ(connect(), 0u);
    std::string id;
    ASSERT_EQ(submit(id), 0u) << context.recorded.size();
    EXPECT_EQ(id, "42");
    ASSERT_EQ(slurm->submitted.size(), 1u);
    const SlurmJobRequest& job = slurm->submitted[0];
    EXPECT_EQ(job.name, "report");

    const std::vector<fs::path> states = jobStateDirectories();
    ASSERT_EQ(states.size(), 1u);
    // The directory's name is the job's key. With the root it gives every path checked below, so
    // the test needs no knowledge of how keys are made.
    const std::string key = states[0].filename();
    const std::string root = slurmStateRoot(stateRoot.string());
    EXPECT_EQ(job.workDirectory, jobStateDirectory(root, key));
    EXPECT_EQ(job.outputPath, runnerLogPath(root, key));
    // Compared as a whole, because each part matters: exec puts the runner in the shell's place,
    // so no shell stays between Slurm and the runner, the quotes keep a path with spaces in one
    // piece, and 4>&- closes descriptor 4 for the runner.
    EXPECT_EQ(job.script, "#!/bin/sh\n# A grid job: the node runner reads everything else from its job file.\n"
                          "exec '/opt/zeljixo/zelnode' '" + root + "' '" + key + "' 4>&-\n");
    EXPECT_EQ(job.script.find("ZELBATCH"), std::string::npos) << "the argument text stays out of the script";
    EXPECT_FALSE(job.environment.empty());

    struct stat info {};
    ASSERT_EQ(stat(jobFilePath(root, key).c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string error;
    const std::optional<JobFile> file = parseJobFile(contentOf(jobFilePath(root, key)), &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->argumentText, argumentText);
    EXPECT_EQ(file->batchCommand, "/bin/sh");
}

TEST_F(SlurmProviderTest, WorkloadsPickThePartitionAndTheJobsOptionsComeLast) {
    ASSERT_EQ(connect(), 0u);
    // With the server's own two workloads the first one is the partition; a further "long" picks
    // long, and naming it twice still gives one partition. The site's 60 minutes hold until the
    // job's options name a time: "-t 5" gives 5, and 1:30, a minute and a half, is rounded up to
    // 2.
    const struct {
        const char* workloads;
        const char* options;
        std::uint32_t flags;
        const char* partition;
        std::uint32_t minutes;
        bool requeue;
    } cases[] = {
        {"batch,long", "", kJobSpecHasArguments, "batch", 60, false},
        {"batch,long,long", "", kJobSpecHasArguments | kJobSpecRestart, "long", 60, true},
        {"batch,long,long,long", "-t 5", kJobSpecHasArguments, "long", 5, false},
        {"batch,long", "--partition=debug --time=1:30", kJobSpecHasArguments, "debug", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.workloads) + " " + c.options);
        // The fake collects requests over all cases; without this the size check would fail from
        // the second case on.
        slurm->submitted.clear();
        std::string id;
        ASSERT_EQ(submit(id, c.workloads, c.options, c.flags), 0u);
        ASSERT_EQ(slurm->submitted.size(), 1u);
        const SlurmJobRequest& job = slurm->submitted[0];
        EXPECT_EQ(job.options.partition, c.partition);
        EXPECT_EQ(job.options.timeLimitMinutes, c.minutes);
        // Stays the site's in every case: the job's options replace only what they name, not the
        // whole of <sbatchOptions>.
        EXPECT_EQ(job.options.comment, "site");
        // Only the restart flag of the submit makes a job requeueable. That the server allows
        // restarts is not enough, as the cases without the flag show.
        EXPECT_EQ(job.requeue, c.requeue);
    }
}

TEST_F(SlurmProviderTest, ASubmitThatSlurmRefusesShowsSlurmsReasonAndLeavesNoFiles) {
    ASSERT_EQ(connect(), 0u);
    slurm->submitError = {SlurmFailure::refused, "Invalid partition name specified"};
    std::string id;
    EXPECT_EQ(submit(id, "batch,long,nosuch"), qx::kGridSubmitFailed);
    ASSERT_EQ(context.recorded.size(), 1u);
    // No ID exists when Slurm refuses, so the message names the job by its name.
    EXPECT_EQ(context.recorded[0].first, u"report");
    EXPECT_EQ(context.recorded[0].second, u"Invalid partition name specified");
    EXPECT_TRUE(jobStateDirectories().empty());
}

// Slurm has already accepted the job when its five-digit ID turns out not to fit into the room of
// 4. The caller never learns the ID, so the provider has to cancel the job, or it would run with
// nobody able to ask about it.
TEST_F(SlurmProviderTest, AnIdTooLongForTheCallerCancelsTheJobAndLeavesNoFiles) {
    ASSERT_EQ(connect(), 0u);
    slurm->nextId = 12345;
    std::string id;
    EXPECT_EQ(submit(id, "batch,long", "", kJobSpecHasArguments, 4), qx::kGridIdTooLong);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].first, u"12345");
    EXPECT_EQ(slurm->cancelled, std::vector<std::uint32_t>{12345});
    EXPECT_TRUE(jobStateDirectories().empty());
}

TEST_F(SlurmProviderTest, OptionsThatCannotBeReadSubmitNothing) {
    // A value that cannot be read, an option refused in the job's own options, and one refused in
    // the site's. Only the last reason names the definition, so that the user knows where to look.
    for (const auto& [server, options, reason] :
         {std::tuple{u"Cluster", "--time=soon", "the scheduler option --time has a value that is not valid: \"soon\""},
          std::tuple{u"Cluster", "--chdir=/", "the scheduler option --chdir is not supported"},
          std::tuple{u"Bad Options", "",
                     "the scheduler option --output is not supported (in the grid definition's <sbatchOptions>)"}}) {
        SCOPED_TRACE(reason);
        // The connect below overwrites session and info, so the pair from the round before is
        // given back here. In the first round session is null and info still zeroed.
        if (session) grid->disconnect(grid, session, &context.context);
        grid->freeServerInfo(grid, &info, &context.context);
        // Succeeds for "Bad Options" as well: its options fail the submit, not the connect, so the
        // server stays usable for questions about jobs.
        ASSERT_EQ(connect(server), 0u);
        context.recorded.clear();
        std::string id;
        EXPECT_EQ(submit(id, "", options), qx::kGridSubmitFailed);
        ASSERT_EQ(context.recorded.size(), 1u);
        EXPECT_EQ(context.recorded[0].second, wide(reason));
    }
    EXPECT_TRUE(slurm->submitted.empty());
    EXPECT_TRUE(jobStateDirectories().empty());
}

TEST_F(SlurmProviderTest, RestartIsSupportedWhereTheDefinitionAllowsIt) {
    // Only an explicit <restart>yes</restart> counts; a server without the element reports 0.
    for (const auto& [server, supported] : {std::pair{u"Cluster", 1}, std::pair{u"Plain Cluster", 0}}) {
        if (session) grid->disconnect(grid, session, &context.context);
        grid->freeServerInfo(grid, &info, &context.context);
        ASSERT_EQ(connect(server), 0u);
        QxGridCapabilities capabilities{};
        ASSERT_EQ(grid->getCapabilities(grid, session, &capabilities, &context.context), 0u);
        EXPECT_EQ(capabilities.restartSupported, supported);
    }
}

TEST(SlurmStates, MapToTheGridsStatesWithRealTimesOnly) {
    // The less obvious rows: a running job whose node is still being configured is pending, a
    // suspended one counts as running, and a failed node means pending when the job was requeued
    // but failed when it was not.
    const struct {
        SlurmJobPhase phase;
        bool requeued, configuring;
        std::string host;
        JobPhase expected;
        bool started, ended;
    } cases[] = {
        {SlurmJobPhase::pending, false, false, "", JobPhase::pending, false, false},
        {SlurmJobPhase::running, false, true, "node3", JobPhase::pending, false, false},
        {SlurmJobPhase::running, false, false, "node3", JobPhase::running, true, false},
        {SlurmJobPhase::suspended, false, false, "node3", JobPhase::running, true, false},
        {SlurmJobPhase::completed, false, false, "node3", JobPhase::finished, true, true},
        {SlurmJobPhase::nodeFailed, true, false, "node3", JobPhase::pending, false, false},
        {SlurmJobPhase::cancelled, false, false, "", JobPhase::failed, false, true},
        {SlurmJobPhase::failed, false, false, "node3", JobPhase::failed, true, true},
        {SlurmJobPhase::timeout, false, false, "node3", JobPhase::failed, true, true},
        {SlurmJobPhase::nodeFailed, false, false, "node3", JobPhase::failed, true, true},
        {SlurmJobPhase::preempted, false, false, "node3", JobPhase::failed, true, true},
        {SlurmJobPhase::bootFailed, false, false, "", JobPhase::failed, false, true},
        {SlurmJobPhase::deadline, false, false, "", JobPhase::failed, false, true},
        {SlurmJobPhase::outOfMemory, false, false, "node3", JobPhase::failed, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.phase));
        SlurmJobRecord record = jobRecord(7, c.phase, c.host);
        record.requeued = c.requeued;
        record.configuring = c.configuring;
        const JobState state = gridStateOf(record);
        EXPECT_EQ(state.phase, c.expected);
        EXPECT_EQ(state.submitted, 1'800'000'000);
        // The record always has a start time, so a 0 here shows that it was dropped. A job
        // cancelled with no batch host never started: it has an end but no start.
        EXPECT_EQ(state.started, c.started ? 1'800'000'010 : 0);
        EXPECT_EQ(state.host, c.started ? c.host : "");
        EXPECT_EQ(state.ended, c.ended ? 1'800'000'020 : 0);
    }
}

TEST_F(SlurmProviderTest, AStatusActionCostsOneRequestWhateverTheNumberOfJobs) {
    for (std::uint32_t id = 1; id <= 50; ++id) slurm->add(jobRecord(id, SlurmJobPhase::completed));
    ASSERT_EQ(connect(), 0u);
    // Each ID is asked about once, so the one load made for the first can answer all fifty.
    for (std::uint32_t id = 1; id <= 50; ++id) {
        const Status status = statusOf(std::to_string(id));
        ASSERT_EQ(status.result, 0u);
        EXPECT_EQ(status.record.state, kGridJobFinished);
        EXPECT_EQ(status.host, "node3");
        EXPECT_GT(status.record.endTime, status.record.startTime);
    }
    // A job missing from the load is simply unknown: it causes neither a second load nor a
    // message.
    EXPECT_EQ(statusOf("77").result, qx::kGridJobUnknown) << "a job Slurm no longer holds";
    EXPECT_EQ(slurm->userLoads, 1);
    EXPECT_EQ(slurm->lastUser, getuid());
    EXPECT_EQ(slurm->jobLoads, 0);
    EXPECT_TRUE(context.recorded.empty());
}

// Asking about the same job twice means the caller is waiting for a change, so the second question
// must not be answered from the old load. A job submitted since the last load needs a new one too,
// which makes three in all.
TEST_F(SlurmProviderTest, AJobAskedAboutAgainIsLoadedAgain) {
    slurm->add(jobRecord(5, SlurmJobPhase::running));
    ASSERT_EQ(connect(), 0u);
    EXPECT_EQ(statusOf("5").record.state, kGridJobRunning);
    slurm->add(jobRecord(5, SlurmJobPhase::completed));
    EXPECT_EQ(statusOf("5").record.state, kGridJobFinished) << "a wait sees the job end";
    EXPECT_EQ(slurm->userLoads, 2);

    std::string id;
    ASSERT_EQ(submit(id), 0u);
    slurm->add(jobRecord(42, SlurmJobPhase::pending, ""));
    EXPECT_EQ(statusOf(id).record.state, kGridJobSubmitted) << "a job submitted after the load";
    EXPECT_EQ(slurm->userLoads, 3);
}

TEST_F(SlurmProviderTest, AJobWhoseRunnerHasEndedIsNotRunningAnyMore) {
    ASSERT_EQ(connect(), 0u);
    std::string id;
    ASSERT_EQ(submit(id), 0u);
    SlurmJobRecord running = jobRecord(42, SlurmJobPhase::running);
    // The work directory is the link from the controller's record to the runner's files; without
    // it the provider could not find the state that the runner wrote.
    running.workDirectory = slurm->submitted[0].workDirectory;
    slurm->add(running);
    EXPECT_EQ(statusOf(id).record.state, kGridJobRunning);

    // The runner has written its end; the controller has not heard of it yet.
    const std::string root = slurmStateRoot(stateRoot.string());
    const std::string key = fs::path(running.workDirectory).filename();
    JobState ended = readJobState(root, key).value();
    ended.phase = JobPhase::failed;
    ended.ended = 1'800'000'030;
    // The update returns an error on failure, so false is success.
    ASSERT_FALSE(updateJobState(root, key, ended));
    const Status status = statusOf(id);
    EXPECT_EQ(status.record.state, kGridJobFailed);
    // The controller's running record gives no end time, so an end after the start shows that the
    // runner's own was taken over.
    EXPECT_GT(status.record.endTime, status.record.startTime);
}

TEST_F(SlurmProviderTest, IdsThatSlurmCannotHaveMadeAreUnknownWithoutARequest) {
    ASSERT_EQ(connect(), 0u);
    // Besides texts that are no numbers, this covers zero, leading zeros, a number that fits into
    // 32 bits but is still refused, and one that does not fit.
    for (const char* id : {"local-20260101000000-0123abcd", "0", "007", "4294967294", "12a", "99999999999"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(statusOf(id).result, qx::kGridJobUnknown);
    }
    EXPECT_EQ(slurm->userLoads, 0);
    EXPECT_TRUE(context.recorded.empty());
}

TEST_F(SlurmProviderTest, AControllerThatDoesNotAnswerIsReportedOnceAndAskedOnce) {
    slurm->loadError = {SlurmFailure::unreachable, "Unable to contact slurm controller (connect failure)"};
    ASSERT_EQ(connect(), 0u);
    // Every question gets the failure as its result, but only the first one loads and records a
    // message. Otherwise a list of many jobs would wait for the dead controller, and complain,
    // once for each.
    for (const char* id : {"1", "2", "3"}) EXPECT_EQ(statusOf(id).result, qx::kGridSchedulerUnreachable);
    EXPECT_EQ(slurm->userLoads, 1);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].status, widened(qx::kGridSchedulerUnreachable));
    EXPECT_EQ(context.recorded[0].first, u"Slurm");
    EXPECT_EQ(context.recorded[0].second, u"Unable to contact slurm controller (connect failure)");
}

TEST_F(SlurmProviderTest, TerminateCancelsAndWaitsUntilNoProcessIsLeft) {
    // Slurm already calls the job cancelled while its processes are still being cleaned up. The
    // phase alone must not end the wait; the completing flag has to be gone as well.
    SlurmJobRecord completing = jobRecord(9, SlurmJobPhase::cancelled);
    completing.completing = true;
    SlurmJobRecord done = completing;
    done.completing = false;
    slurm->jobSequence = {jobRecord(9, SlurmJobPhase::running), completing, completing, done};
    ASSERT_EQ(connect(), 0u);
    EXPECT_EQ(terminate("9"), 0u);
    EXPECT_EQ(slurm->cancelled, std::vector<std::uint32_t>{9});
    // Exactly as many loads as records: the wait goes on through both completing ones and stops at
    // the first without the flag.
    EXPECT_EQ(slurm->jobLoads, 4);
    EXPECT_TRUE(context.recorded.empty());
}

TEST_F(SlurmProviderTest, TerminateReportsWhatSlurmSays) {
    ASSERT_EQ(connect(), 0u);
    const struct {
        SlurmError error;
        StatusCode expected;
        std::u16string second;
    } cases[] = {
        {{SlurmFailure::alreadyEnded, "Job/step already completing or completed"}, 0, u""},
        {{SlurmFailure::unknownJob, "Invalid job id specified"}, qx::kGridJobUnknown, u""},
        {{SlurmFailure::refused, "Access/permission denied"}, qx::kGridTerminateFailed, u"Access/permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.text);
        context.recorded.clear();
        slurm->cancelError = c.error;
        EXPECT_EQ(terminate("9"), c.expected);
        ASSERT_EQ(context.recorded.size(), c.expected == 0 ? 0u : 1u);
        if (c.expected != 0) {
            EXPECT_EQ(context.recorded[0].first, u"9");
            EXPECT_EQ(context.recorded[0].second, c.second);
        }
    }
    context.recorded.clear();
    // A status question about such an ID is silent, but a terminate records a message, because the
    // user asked for something that was not done.
    EXPECT_EQ(terminate("not-a-slurm-id"), qx::kGridJobUnknown);
    EXPECT_EQ(context.recorded.size(), 1u);
}

TEST_F(SlurmProviderTest, AJobThatKeepsItsProcessesFailsTheTerminate) {
    SlurmJobRecord completing = jobRecord(9, SlurmJobPhase::cancelled);
    completing.completing = true;
    // One record that is never used up: the job keeps completing, so the wait runs to its limit.
    slurm->jobSequence = {completing};
    ASSERT_EQ(connect(), 0u);
    EXPECT_EQ(terminate("9"), qx::kGridTerminateFailed);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_NE(context.recorded[0].second.find(u"still there"), std::u16string::npos);
    // The grace of the test's definition and the margin, as the local grid says it.
    EXPECT_EQ(context.recorded[0].second, u"processes of the job are still there 5.3 seconds after the request");
}

TEST_F(SlurmProviderTest, AJobCancelledBeforeItStartedLeavesNoFiles) {
    ASSERT_EQ(connect(), 0u);
    std::string id;
    ASSERT_EQ(submit(id), 0u);
    ASSERT_EQ(jobStateDirectories().size(), 1u);
    // An empty batch host marks a job that never reached a node. No runner will ever deal with its
    // files, so terminate has to remove them.
    SlurmJobRecord cancelled = jobRecord(42, SlurmJobPhase::cancelled, "");
    cancelled.workDirectory = slurm->submitted[0].workDirectory;
    slurm->add(cancelled);
    EXPECT_EQ(terminate(id), 0u);
    EXPECT_TRUE(jobStateDirectories().empty());
}

}  // namespace
}  // namespace qxgrid
