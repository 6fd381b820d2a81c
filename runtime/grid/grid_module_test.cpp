// The module through its table, with the real node runner: jobs really run.
#include "runtime/grid/grid_module.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "qx/grid.h"
#include "runtime/grid/state_directory.h"
#include "runtime/grid/test_support.h"
#include "runtime/kernel/utf.h"

namespace qxgrid {
namespace {

using namespace std::chrono_literals;
using qxgridtest::contentOf;
using qxgridtest::RecordingContext;
using qxgridtest::ScratchDirectory;
using qxgridtest::widened;
using qxgridtest::writeFile;
namespace fs = std::filesystem;

constexpr char kDefinition[] = R"(<gridDefinition>
  <applicationServer name="Local">
    <gridServer provider="local">
      <batchCommand>/bin/sh</batchCommand>
      <batchOptions>-v</batchOptions>
      <workload>normal</workload>
      <workload>long</workload>
      <restart>yes</restart>
    </gridServer>
  </applicationServer>
  <applicationServer name="Direct">
    <gridServer provider="local"/>
  </applicationServer>
  <applicationServer name="Elsewhere">
    <gridServer provider="cluster"/>
  </applicationServer>
</gridDefinition>
)";

std::u16string wide(std::string_view text) { return qxrt::utf8ToUtf16(text); }
std::string narrow(const WideText& text) {
    return text.text ? qxrt::utf16ToUtf8({text.text, static_cast<std::size_t>(text.length)}) : "";
}

// The connect record as the program fills it from the server information.
QxGridConnectInfo connectInfoFrom(const QxGridServerInfo& info) {
    QxGridConnectInfo connectInfo{};
    connectInfo.size = sizeof connectInfo;
    std::copy(std::begin(info.connection), std::end(info.connection), connectInfo.connection);
    connectInfo.connectionWord = info.connectionWord;
    connectInfo.user = info.user;
    connectInfo.password = info.password;
    std::copy(std::begin(info.connection80), std::end(info.connection80), connectInfo.connection80);
    std::copy(std::begin(info.connection96), std::end(info.connection96), connectInfo.connection104);
    return connectInfo;
}

std::string hostName() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// A module over a scratch state directory and grid definition, and a job
// directory like the one the program sets up under GRIDWORK.
class GridModuleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        definition = scratch.path() / "grid.xml";
        writeFile(definition, kDefinition);
        stateRoot = scratch.path() / "state";
        jobDirectory = scratch.path() / "work" / "me" / "ZELJIXO-2026-01-02_03.04.05.006_job";
        fs::create_directories(jobDirectory);
        grid = createGridModule({definition.string(), stateRoot.string(), nodeRunner()});
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override {
        if (grid) grid->base.release(&grid->base);
    }

    virtual std::string nodeRunner() { return ZELNODE_PATH; }

    StatusCode serverInfoFor(const std::u16string& name, QxGridServerInfo& info) {
        info = QxGridServerInfo{};
        info.size = sizeof info;
        return grid->getServerInfo(grid, name.data(), static_cast<std::int64_t>(name.size()), &info, &context.context);
    }

    // Opens a session to the application server as the program does.
    void connectTo(const std::u16string& name) {
        ASSERT_EQ(serverInfoFor(name, serverInfo), 0u);
        const QxGridConnectInfo connectInfo = connectInfoFrom(serverInfo);
        ASSERT_EQ(grid->connect(grid, &connectInfo, &session, &context.context), 0u);
        ASSERT_NE(session, nullptr);
        connected = true;
    }
    void disconnect() {
        if (!connected) return;
        EXPECT_EQ(grid->disconnect(grid, session, &context.context), 0u);
        EXPECT_EQ(grid->freeServerInfo(grid, &serverInfo, &context.context), 0u);
        connected = false;
    }

    StatusCode submit(const std::string& argumentText, std::string& id, const std::string& name = "job") {
        const std::u16string arguments = wide(argumentText);
        const std::u16string jobName = wide(name);
        QxGridJobSpec spec{};
        spec.specSize = sizeof spec;
        spec.specJobName = {jobName.c_str(), static_cast<std::int64_t>(jobName.size())};
        spec.argumentText = {arguments.c_str(), static_cast<std::int64_t>(arguments.size())};
        spec.specFlags = kJobSpecHasArguments;
        char16_t buffer[65] = {};
        std::int64_t length = 64;
        const StatusCode status = grid->submitJob(grid, session, &spec, buffer, &length, &context.context);
        if (status == 0) id = qxrt::utf16ToUtf8({buffer, static_cast<std::size_t>(length)});
        return status;
    }

    struct Status {
        StatusCode result;
        std::int32_t state;
        std::string host;
        double submitted, started, ended;
    };
    Status statusOf(const std::string& id) {
        const std::u16string jobId = wide(id);
        QxGridJobStatus record{};
        Status status{};
        status.result = grid->getJobStatus(grid, session, jobId.data(), static_cast<std::int64_t>(jobId.size()),
                                           &record, &context.context);
        status.state = record.state;
        status.host = narrow(record.executionHost);
        status.submitted = record.submitTime;
        status.started = record.startTime;
        status.ended = record.endTime;
        EXPECT_EQ(grid->freeJobStatus(grid, &record, &context.context), 0u);
        EXPECT_EQ(record.executionHost.text, nullptr);
        return status;
    }

    // Polls until the job has ended; the states seen on the way, in order.
    std::vector<std::int32_t> statesUntilEnd(const std::string& id, std::chrono::milliseconds limit = 10s) {
        std::vector<std::int32_t> seen;
        for (const auto deadline = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
            const Status status = statusOf(id);
            EXPECT_EQ(status.result, 0u);
            if (seen.empty() || seen.back() != status.state) seen.push_back(status.state);
            if (status.state == kGridJobFinished || status.state == kGridJobFailed) break;
        }
        return seen;
    }

    void waitForState(const std::string& id, std::int32_t state) {
        for (const auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline && statusOf(id).state != state;
             std::this_thread::sleep_for(5ms)) {
        }
        ASSERT_EQ(statusOf(id).state, state);
    }

    std::string workDirectoryPiece() const { return "\"ZELBATCHWRKDIR:'" + jobDirectory.string() + "'\""; }
    std::string programJob(const std::string& program, const std::string& options = {}) const {
        std::string text = "ZELBATCHZELPGM:" + program + ",ZELWANTJOBINFO:1," + workDirectoryPiece();
        if (!options.empty()) text += ",ZELCOMMANDARG: " + options;
        return text;
    }
    std::string commandJob(const std::string& command) const {
        return "\"ZELRUNCOMMAND:'" + command + "'\",ZELWANTJOBINFO:1," + workDirectoryPiece();
    }

    bool hasEntry(const std::string& name) const { return fs::exists(jobDirectory / name); }

    ScratchDirectory scratch;
    fs::path definition, stateRoot, jobDirectory;
    QxGridModule* grid = nullptr;
    RecordingContext context;
    QxGridServerInfo serverInfo{};
    QxGridSession* session = nullptr;
    bool connected = false;
};

TEST_F(GridModuleTest, ServerInfoComesFromTheDefinition) {
    QxGridServerInfo info{};
    ASSERT_EQ(serverInfoFor(u"Local", info), 0u);
    EXPECT_EQ(info.size, sizeof info);
    EXPECT_EQ(narrow(info.workloads), "normal,long");
    EXPECT_EQ(narrow(info.validWorkloads), "normal,long");
    EXPECT_EQ(narrow(info.batchOptions), "-v");
    EXPECT_EQ(narrow(info.serverText), "Local");
    EXPECT_EQ(info.user.length, 0);
    ASSERT_EQ(grid->freeServerInfo(grid, &info, &context.context), 0u);
    EXPECT_EQ(info.size, sizeof info);
    EXPECT_EQ(info.workloads.text, nullptr);
    EXPECT_TRUE(context.recorded.empty());
}

TEST_F(GridModuleTest, AMissingServerIsRecordedWithTheDefinitionPath) {
    QxGridServerInfo info{};
    EXPECT_EQ(serverInfoFor(u"Nowhere", info), qx::kGridServerUnknown);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].status, widened(qx::kGridServerUnknown));
    EXPECT_EQ(context.recorded[0].first, u"Nowhere");
    EXPECT_EQ(context.recorded[0].second, wide(definition.string()));
    // The program frees the record also after a failed query.
    EXPECT_EQ(grid->freeServerInfo(grid, &info, &context.context), 0u);
}

TEST_F(GridModuleTest, ABrokenDefinitionIsRecordedWithItsReason) {
    writeFile(definition, "<gridDefinition><applicationServer name='x'>");
    QxGridServerInfo info{};
    EXPECT_EQ(serverInfoFor(u"x", info), qx::kGridDefinitionInvalid);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].first, wide(definition.string()));
    EXPECT_NE(context.recorded[0].second.find(u"line 1"), std::u16string::npos);
    fs::remove(definition);
    EXPECT_EQ(serverInfoFor(u"x", info), qx::kGridDefinitionUnreadable);
}

TEST_F(GridModuleTest, RefusesRecordsThatAreTooSmallOrNotItsOwn) {
    QxGridServerInfo info{};
    info.size = 100;
    EXPECT_EQ(grid->getServerInfo(grid, u"Local", 5, &info, &context.context), qx::kGridBadRequest);
    QxGridConnectInfo stranger{};
    stranger.size = sizeof stranger;
    QxGridSession* none = nullptr;
    EXPECT_EQ(grid->connect(grid, &stranger, &none, &context.context), qx::kGridBadRequest);
    EXPECT_EQ(none, nullptr);
    QxGridCapabilities capabilities{};
    EXPECT_EQ(grid->getCapabilities(grid, reinterpret_cast<QxGridSession*>(&info), &capabilities, &context.context),
              qx::kGridBadRequest);
    EXPECT_EQ(context.recorded.size(), 3u);
}

TEST_F(GridModuleTest, ConnectRefusesAProviderItLacks) {
    QxGridServerInfo info{};
    ASSERT_EQ(serverInfoFor(u"Elsewhere", info), 0u);
    const QxGridConnectInfo connectInfo = connectInfoFrom(info);
    QxGridSession* none = nullptr;
    EXPECT_EQ(grid->connect(grid, &connectInfo, &none, &context.context), qx::kGridProviderUnknown);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].first, u"cluster");
    EXPECT_EQ(context.recorded[0].second, u"Elsewhere");
    EXPECT_EQ(grid->freeServerInfo(grid, &info, &context.context), 0u);
}

TEST_F(GridModuleTest, CapabilitiesTellTheDefinitionsRestartChoice) {
    for (const auto& [server, restart] : {std::pair{u"Local", 1}, std::pair{u"Direct", 0}}) {
        connectTo(server);
        QxGridCapabilities capabilities{};
        EXPECT_EQ(grid->getCapabilities(grid, session, &capabilities, &context.context), 0u);
        EXPECT_EQ(capabilities.restartSupported, restart);
        disconnect();
    }
}

TEST_F(GridModuleTest, AProgramJobRunsToItsEndWithMarkersAndLog) {
    connectTo(u"Local");
    writeFile(jobDirectory / "report.sh", "echo \"args: $*\"; echo oops >&2; exit 3\n");
    std::string id;
    ASSERT_EQ(submit(programJob("report.sh", "-v one"), id, "report"), 0u);
    EXPECT_EQ(id, "local-1");
    const std::vector<std::int32_t> seen = statesUntilEnd(id);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), kGridJobFinished);

    const Status status = statusOf(id);
    EXPECT_EQ(status.host, hostName());
    EXPECT_GT(status.submitted, 0.1);
    EXPECT_LE(status.submitted, status.started);
    EXPECT_LE(status.started, status.ended);
    EXPECT_TRUE(hasEntry("host." + hostName()));
    EXPECT_TRUE(hasEntry("time.end.3"));
    EXPECT_EQ(contentOf(jobDirectory / ("host." + hostName())), " \n");
    // Options arrive as separate words; both output streams go to the log.
    EXPECT_EQ(contentOf(jobDirectory / "report.log"), "args: -v one\noops\n");
    disconnect();
}

TEST_F(GridModuleTest, WithoutABatchCommandTheProgramRunsByItself) {
    connectTo(u"Direct");
    writeFile(jobDirectory / "run", "#!/bin/sh\necho direct $0\n");
    fs::permissions(jobDirectory / "run", fs::perms::owner_all);
    std::string id;
    ASSERT_EQ(submit(programJob("run"), id), 0u);
    EXPECT_EQ(statesUntilEnd(id).back(), kGridJobFinished);
    EXPECT_EQ(contentOf(jobDirectory / "run.log"), "direct " + (jobDirectory / "run").string() + "\n");
    EXPECT_TRUE(hasEntry("time.end.0"));
    disconnect();
}

TEST_F(GridModuleTest, ACommandJobRunsThroughTheShell) {
    connectTo(u"Local");
    std::string id;
    ASSERT_EQ(submit(commandJob("echo a, b | tr a-z A-Z > out.txt; echo done"), id, "RUNCMD"), 0u);
    EXPECT_EQ(statesUntilEnd(id).back(), kGridJobFinished);
    EXPECT_EQ(contentOf(jobDirectory / "out.txt"), "A, B\n");
    EXPECT_EQ(contentOf(jobDirectory / "runcmd.log"), "done\n");
    EXPECT_TRUE(hasEntry("time.end.0"));
    disconnect();
}

TEST_F(GridModuleTest, AProgramThatCannotRunFinishesAsAFailure) {
    connectTo(u"Direct");
    std::string id;
    ASSERT_EQ(submit(programJob("absent"), id), 0u);
    EXPECT_EQ(statesUntilEnd(id).back(), kGridJobFinished);
    EXPECT_TRUE(hasEntry("time.end.127"));
    EXPECT_NE(contentOf(jobDirectory / "absent.log").find("cannot run"), std::string::npos);
    disconnect();
}

TEST_F(GridModuleTest, AJobWithoutItsWorkDirectoryFails) {
    connectTo(u"Local");
    fs::remove_all(jobDirectory);
    std::string id;
    ASSERT_EQ(submit(programJob("report.sh"), id), 0u);
    EXPECT_EQ(statesUntilEnd(id).back(), kGridJobFailed);
    EXPECT_NE(contentOf(stateRoot / "jobs" / id / "runner.log").find("does not exist"), std::string::npos);
    disconnect();
}

TEST_F(GridModuleTest, JobIdsCountUpAndUnknownIdsAreRecorded) {
    connectTo(u"Local");
    std::string first, second;
    ASSERT_EQ(submit(commandJob("true"), first), 0u);
    ASSERT_EQ(submit(commandJob("true"), second), 0u);
    EXPECT_EQ(first, "local-1");
    EXPECT_EQ(second, "local-2");
    statesUntilEnd(first);
    statesUntilEnd(second);
    context.recorded.clear();
    EXPECT_EQ(statusOf("local-9").result, qx::kGridJobUnknown);
    const std::u16string unknown = u"local-9";
    EXPECT_EQ(grid->terminateJob(grid, session, unknown.data(), 7, &context.context), qx::kGridJobUnknown);
    ASSERT_EQ(context.recorded.size(), 2u);
    EXPECT_EQ(context.recorded[0].first, u"local-9");
    // Terminating a job that has ended already is no failure.
    const std::u16string ended = wide(first);
    EXPECT_EQ(grid->terminateJob(grid, session, ended.data(), static_cast<std::int64_t>(ended.size()),
                                 &context.context), 0u);
    disconnect();
}

TEST_F(GridModuleTest, AnIdThatDoesNotFitTheBufferIsRefusedBeforeTheJobStarts) {
    connectTo(u"Local");
    const std::u16string arguments = wide(commandJob("touch ran"));
    QxGridJobSpec spec{};
    spec.specSize = sizeof spec;
    spec.argumentText = {arguments.c_str(), static_cast<std::int64_t>(arguments.size())};
    spec.specFlags = kJobSpecHasArguments;
    char16_t buffer[4] = {};
    std::int64_t length = 4;
    EXPECT_EQ(grid->submitJob(grid, session, &spec, buffer, &length, &context.context), qx::kGridIdTooLong);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(hasEntry("ran"));
    EXPECT_FALSE(fs::exists(stateRoot / "jobs" / "local-1"));
    disconnect();
}

TEST_F(GridModuleTest, ASpecWithoutArgumentTextIsRefused) {
    connectTo(u"Local");
    QxGridJobSpec spec{};
    spec.specSize = sizeof spec;
    char16_t buffer[64] = {};
    std::int64_t length = 64;
    EXPECT_EQ(grid->submitJob(grid, session, &spec, buffer, &length, &context.context), qx::kGridBadRequest);
    spec.specSize = 160;
    EXPECT_EQ(grid->submitJob(grid, session, &spec, buffer, &length, &context.context), qx::kGridBadRequest);
    disconnect();
}

TEST_F(GridModuleTest, KillEndsTheJobsProcessGroup) {
    connectTo(u"Local");
    // The shell waits for a sleep of its own: two processes in the group.
    writeFile(jobDirectory / "sleeper.sh", "echo started; sleep 30; echo never\n");
    std::string id;
    ASSERT_EQ(submit(programJob("sleeper.sh"), id), 0u);
    waitForState(id, kGridJobRunning);
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         contentOf(jobDirectory / "sleeper.log").empty() && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(5ms)) {
    }
    const std::optional<pid_t> group = readRunnerGroup(stateRoot.string(), id);
    ASSERT_TRUE(group);
    ASSERT_EQ(kill(-*group, 0), 0);

    const std::u16string jobId = wide(id);
    ASSERT_EQ(grid->terminateJob(grid, session, jobId.data(), static_cast<std::int64_t>(jobId.size()),
                                 &context.context), 0u);
    EXPECT_EQ(statesUntilEnd(id).back(), kGridJobFailed);
    EXPECT_GT(statusOf(id).ended, 0.1);
    EXPECT_TRUE(hasEntry("time.end.143"));
    EXPECT_EQ(contentOf(jobDirectory / "sleeper.log"), "started\n");
    // Nothing of the group is left: the runner ends right after its end marker.
    bool vanished = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         !vanished && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
        vanished = kill(-*group, 0) != 0 && errno == ESRCH;
    }
    EXPECT_TRUE(vanished);
    disconnect();
}

TEST_F(GridModuleTest, ARunnerThatVanishedCountsAsFailed) {
    connectTo(u"Local");
    writeFile(jobDirectory / "sleeper.sh", "sleep 30\n");
    std::string id;
    ASSERT_EQ(submit(programJob("sleeper.sh"), id), 0u);
    waitForState(id, kGridJobRunning);
    const std::optional<pid_t> group = readRunnerGroup(stateRoot.string(), id);
    ASSERT_TRUE(group);
    // SIGKILL gives the runner no chance to write the job's end.
    ASSERT_EQ(kill(-*group, SIGKILL), 0);
    EXPECT_EQ(statesUntilEnd(id).back(), kGridJobFailed);
    EXPECT_FALSE(hasEntry("time.end.137"));
    disconnect();
}

TEST_F(GridModuleTest, StagingRunsTheJobInItsNodeDirectoryAndBringsTheFilesBack) {
    connectTo(u"Local");
    const std::string jobName = jobDirectory.filename().string();
    writeFile(jobDirectory / "calc.sh", "pwd > where.txt; cat input.txt input.txt > output.txt\n");
    writeFile(jobDirectory / "input.txt", "data\n");
    writeFile(jobDirectory / "not-staged.txt", "x\n");
    writeFile(jobDirectory / "zeljixo.stagein.files", "calc.sh\ninput.txt\n");
    std::string id;
    ASSERT_EQ(submit(programJob("calc.sh") + ",ZELDAEMONHOST:localhost,ZELSTAGECMD:scp,ZELJOBDIR:" + jobName, id), 0u);
    EXPECT_EQ(statesUntilEnd(id).back(), kGridJobFinished);
    EXPECT_EQ(contentOf(jobDirectory / "output.txt"), "data\ndata\n");
    EXPECT_EQ(contentOf(jobDirectory / "where.txt"), nodeDirectory(stateRoot.string(), jobName) + "\n");
    EXPECT_TRUE(hasEntry("calc.log"));
    EXPECT_TRUE(hasEntry("zeljixo.stageout.done"));
    EXPECT_TRUE(hasEntry("time.end.0"));
    EXPECT_FALSE(fs::exists(nodeDirectory(stateRoot.string(), jobName)));
    disconnect();
}

TEST_F(GridModuleTest, TheRetrievalJobBringsBackWhatAKilledJobLeft) {
    connectTo(u"Local");
    const std::string jobName = jobDirectory.filename().string();
    const fs::path node = nodeDirectory(stateRoot.string(), jobName);
    fs::create_directories(node);
    writeFile(node / "partial.txt", "half\n");
    std::string id;
    ASSERT_EQ(submit("ZELGETRESULTS:me@corp," + workDirectoryPiece() +
                         ",ZELDAEMONHOST:localhost,ZELSTAGECMD:scp,ZELJOBDIR:" + jobName,
                     id, "ZELJIXO-Get-Files"),
              0u);
    EXPECT_EQ(statesUntilEnd(id).back(), kGridJobFinished);
    EXPECT_EQ(contentOf(jobDirectory / "partial.txt"), "half\n");
    EXPECT_TRUE(hasEntry("zeljixo.stageout.done"));
    EXPECT_FALSE(fs::exists(node));
    // The retrieval job marks nothing of the job it serves but the stage-out.
    EXPECT_FALSE(hasEntry("host." + hostName()));
    disconnect();
}

// A runner that takes its time to start, so that the job is seen pending.
class SlowStartTest : public GridModuleTest {
protected:
    std::string nodeRunner() override {
        const fs::path wrapper = scratch.path() / "slow-zelnode";
        writeFile(wrapper, std::string("#!/bin/sh\nsleep 0.2\nexec '") + ZELNODE_PATH + "' \"$@\"\n");
        fs::permissions(wrapper, fs::perms::owner_all);
        return wrapper.string();
    }
};

TEST_F(SlowStartTest, StatusGoesFromPendingToRunningToFinished) {
    connectTo(u"Local");
    writeFile(jobDirectory / "nap.sh", "sleep 0.2\n");
    std::string id;
    ASSERT_EQ(submit(programJob("nap.sh"), id), 0u);
    const Status first = statusOf(id);
    EXPECT_EQ(first.state, kGridJobSubmitted);
    EXPECT_TRUE(first.host.empty());
    EXPECT_GT(first.submitted, 0.1);
    EXPECT_EQ(first.started, 0);
    EXPECT_EQ(statesUntilEnd(id), (std::vector<std::int32_t>{kGridJobSubmitted, kGridJobRunning, kGridJobFinished}));
    disconnect();
}

class MissingRunnerTest : public GridModuleTest {
protected:
    std::string nodeRunner() override { return (scratch.path() / "no-zelnode").string(); }
};

TEST_F(MissingRunnerTest, SubmitFailsAndTheJobIsMarkedFailed) {
    connectTo(u"Local");
    std::string id;
    EXPECT_EQ(submit(commandJob("true"), id, "lost"), qx::kGridSubmitFailed);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].first, u"lost");
    EXPECT_NE(context.recorded[0].second.find(u"No such file or directory"), std::u16string::npos);
    const std::optional<JobState> state = readJobState(stateRoot.string(), "local-1");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->phase, JobPhase::failed);
    disconnect();
}

}  // namespace
}  // namespace qxgrid
