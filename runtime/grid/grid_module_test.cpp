// The module through its table, with the real node runner: jobs really run.
#include "runtime/grid/grid_module.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "qx/grid.h"
#include "runtime/grid/runner_lock.h"
#include "runtime/grid/state_directory.h"
#include "runtime/grid/test_support.h"
#include "runtime/kernel/utf.h"

namespace qxgrid {
namespace {

using namespace std::chrono_literals;
using qxgridtest::connectInfoFrom;
using qxgridtest::contentOf;
using qxgridtest::RecordingContext;
using qxgridtest::ScratchDirectory;
using qxgridtest::SystemCallsRestorer;
using qxgridtest::wide;
using qxgridtest::widened;
using qxgridtest::writeFile;
namespace fs = std::filesystem;

// Drives the grid module through its function table as a client would, with shell scripts as jobs
// and the files they leave as evidence. The fixture writes this definition into a scratch
// directory, makes a module over it, and offers helpers that connect, build argument texts, submit
// and poll. A test connects first, submits, waits for a state or for a file from the job, and then
// compares markers, logs and recorded failures. Derived fixtures replace the runner or the codeset
// before the module is made, and some tests swap the provider's kill to see whom it signals.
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
  <applicationServer name="Broken Shell">
    <gridServer provider="local">
      <batchCommand>/no/such/shell</batchCommand>
    </gridServer>
  </applicationServer>
  <applicationServer name="Elsewhere">
    <gridServer provider="cluster"/>
  </applicationServer>
</gridDefinition>
)";

// Short, so that a job that ignores a termination request is killed soon.
constexpr int kTestGraceMs = 300;

// A null text gives an empty string, so that a cleared record can be compared like a filled one.
std::string narrow(const WideText& text) {
    return text.text ? qxrt::utf16ToUtf8({text.text, static_cast<std::size_t>(text.length)}) : "";
}


// Signal 0 is not delivered; it only asks whether the target exists. Any error other than ESRCH,
// such as missing permission, means there is still a process. A negative number asks about a whole
// process group.
bool isGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Reads the number a script wrote with echo; stol stops at the newline. An absent or empty file
// gives 0, which the tests must not take for a process.
pid_t pidIn(const fs::path& file) {
    const std::string text = contentOf(file);
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

// Waits (a bounded time) until the file exists and holds a line.
void waitForLine(const fs::path& file) {
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         contentOf(file).find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(5ms)) {
    }
    // The loop also ends at its deadline, so the result is checked once more. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_NE(contentOf(file).find('\n'), std::string::npos) << file;
}

// A module over a scratch state directory and grid definition, and a job
// directory like the one the program sets up under GRIDWORK.
class GridModuleTest : public testing::Test {
protected:
    // The definition has to be on disk before a test asks for a server. The state directory is
    // only named here and not created, so that the tests see what the provider makes of it.
    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        definition = scratch.path() / "grid.xml";
        writeFile(definition, kDefinition);
        stateRoot = scratch.path() / "state";
        jobDirectory = scratch.path() / "work" / "me" / "ZELJIXO-2026-01-02_03.04.05.006_job";
        fs::create_directories(jobDirectory);
        // nodeRunner and codeset are virtual and called here, not in a constructor, so the
        // overrides of derived fixtures take effect and can already use the scratch directory.
        ModuleSetup setup{definition.string(), stateRoot.string(), nodeRunner()};
        setup.codeset = codeset();
        setup.terminationGraceMs = kTestGraceMs;
        grid = createGridModule(std::move(setup));
        ASSERT_NE(grid, nullptr);
    }
    // Runs also after a failed SetUp, when grid may be null. The session and its server info go
    // back first, since the release destroys the module that owns them.
    void TearDown() override {
        disconnect();
        if (grid) grid->base.release(&grid->base);
    }

    virtual std::string nodeRunner() { return ZELNODE_PATH; }
    virtual std::string codeset() { return "UTF-8"; }

    StatusCode serverInfoFor(const std::u16string& name, QxGridServerInfo& info) {
        // Starts from a zero record with its size set, which getServerInfo demands. A record that
        // still holds something must be freed first, or its connection values are lost here.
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
        // Set only when everything above has worked; after a failure disconnect() then has nothing
        // to return, and the module's release frees what is left.
        connected = true;
    }
    // Returns the session before the server info, the reverse of connectTo. Clearing the flag lets
    // a test call this itself and TearDown call it again.
    void disconnect() {
        if (!connected) return;
        EXPECT_EQ(grid->disconnect(grid, session, &context.context), 0u);
        EXPECT_EQ(grid->freeServerInfo(grid, &serverInfo, &context.context), 0u);
        connected = false;
    }

    StatusCode submit(const std::string& argumentText, std::string& id, const std::string& name = "job") {
        // The spec points into these strings, so they are variables that live until submitJob has
        // returned.
        const std::u16string arguments = wide(argumentText);
        const std::u16string jobName = wide(name);
        QxGridJobSpec spec{};
        spec.specSize = sizeof spec;
        spec.specJobName = {jobName.c_str(), static_cast<std::int64_t>(jobName.size())};
        spec.argumentText = {arguments.c_str(), static_cast<std::int64_t>(arguments.size())};
        spec.specFlags = kJobSpecHasArguments;
        char16_t buffer[65] = {};
        // One unit less than the buffer has. On success the module replaces it with the ID's
        // length; id stays as it was when the submission fails.
        std::int64_t length = 64;
        const StatusCode status = grid->submitJob(grid, session, &spec, buffer, &length, &context.context);
        if (status == 0) id = qxrt::utf16ToUtf8({buffer, static_cast<std::size_t>(length)});
        return status;
    }

    StatusCode terminate(const std::string& id) {
        const std::u16string jobId = wide(id);
        return grid->terminateJob(grid, session, jobId.data(), static_cast<std::int64_t>(jobId.size()),
                                  &context.context);
    }

    // Copies of the record's values, with the host as a string of its own, so that the record can
    // be freed before the test looks at them.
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
        // Freed after a failed query as well: the record is then still zero, and freeing it has to
        // succeed.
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
            // Only changes are kept: pending, pending, running, running, finished gives three
            // entries. A state that passes between two polls, 5 ms apart, can be missed.
            if (seen.empty() || seen.back() != status.state) seen.push_back(status.state);
            if (status.state == kGridJobFinished || status.state == kGridJobFailed) break;
        }
        return seen;
    }
    std::int32_t finalState(const std::string& id) {
        const std::vector<std::int32_t> seen = statesUntilEnd(id);
        // If the job does not end within the limit, this is the last state seen, such as running,
        // and the caller's comparison fails on it.
        return seen.empty() ? 0 : seen.back();
    }

    void waitForState(const std::string& id, std::int32_t state) {
        for (const auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline && statusOf(id).state != state;
             std::this_thread::sleep_for(5ms)) {
        }
        // Asks again after the loop, so the state must last: this suits a job that stays running,
        // not a phase that passes quickly.
        ASSERT_EQ(statusOf(id).state, state);
    }

    // The runner's pid from the identity file in the state directory, or 0 when none has been
    // written yet.
    pid_t runnerOf(const std::string& id) const {
        const std::optional<ProcessIdentity> runner = readRunnerIdentity(stateRoot.string(), id);
        return runner ? runner->pid : 0;
    }

    std::string workDirectoryPiece(const std::string& directory) const {
        // Gives "ZELBATCHWRKDIR:'/a/b'" with both kinds of quotes, the form the other builders put
        // between their commas.
        return "\"ZELBATCHWRKDIR:'" + directory + "'\"";
    }
    // The program's options come last and unquoted. The builders that append further pieces
    // therefore call this without options.
    std::string programJob(const std::string& program, const std::string& options = {}) const {
        std::string text = "ZELBATCHZELPGM:" + program + ",ZELWANTJOBINFO:1," + workDirectoryPiece(jobDirectory);
        if (!options.empty()) text += ",ZELCOMMANDARG: " + options;
        return text;
    }
    // The single quotes hold the command together, so it may contain commas, as "echo a, b" does
    // in a test below. It must not contain a single quote itself.
    std::string commandJob(const std::string& command) const {
        return "\"ZELRUNCOMMAND:'" + command + "'\",ZELWANTJOBINFO:1," + workDirectoryPiece(jobDirectory);
    }
    // ZELJOBDIR carries only the last name of the job directory; the directory on the node is
    // derived from that name.
    std::string stagedProgramJob(const std::string& program, const std::string& stageCommand) const {
        return programJob(program) + ",ZELDAEMONHOST:localhost,ZELSTAGECMD:" + stageCommand +
               ",ZELJOBDIR:" + jobDirectory.filename().string();
    }
    // Names the same work directory and ZELJOBDIR as the staged job it serves, since that is how
    // it finds the files. forceClean asks for the node directory to be removed afterwards.
    std::string retrievalJob(bool forceClean) const {
        return "ZELGETRESULTS:me@corp," + workDirectoryPiece(jobDirectory) +
               ",ZELDAEMONHOST:localhost,ZELSTAGECMD:scp,ZELJOBDIR:" + jobDirectory.filename().string() +
               (forceClean ? ",ZELFORCECLEAN:1" : "");
    }
    // Depends on the job directory's name and not on a job ID, so the staged job and a later
    // retrieval job share it.
    fs::path nodeDirectoryOfTheJob() const { return nodeDirectory(stateRoot.string(), jobDirectory.filename().string()); }

    bool hasEntry(const std::string& name) const { return fs::exists(jobDirectory / name); }

    // Declared first and so destroyed last, after the members that were used with files below it.
    ScratchDirectory scratch;
    fs::path definition, stateRoot, jobDirectory;
    QxGridModule* grid = nullptr;
    // Collects the failures recorded during the whole test; the counts the tests compare include
    // those of earlier calls.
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
    // The definition names no user, so the text is empty and not missing from the record.
    EXPECT_EQ(info.user.length, 0);
    ASSERT_EQ(grid->freeServerInfo(grid, &info, &context.context), 0u);
    EXPECT_EQ(info.size, sizeof info);
    EXPECT_EQ(info.workloads.text, nullptr);
    // Neither the query nor the free may leave a message for the program when it succeeds.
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
    // A missing file is told apart from a file that can be read but not parsed, by a status of its
    // own.
    fs::remove(definition);
    EXPECT_EQ(serverInfoFor(u"x", info), qx::kGridDefinitionUnreadable);
}

TEST_F(GridModuleTest, RefusesRecordsThatAreTooSmallOrNotItsOwn) {
    QxGridServerInfo info{};
    // Smaller than the structure, so the module must refuse it before it writes a single field.
    info.size = 100;
    EXPECT_EQ(grid->getServerInfo(grid, u"Local", 5, &info, &context.context), qx::kGridBadRequest);
    QxGridConnectInfo stranger{};
    stranger.size = sizeof stranger;
    QxGridSession* none = nullptr;
    EXPECT_EQ(grid->connect(grid, &stranger, &none, &context.context), qx::kGridBadRequest);
    EXPECT_EQ(none, nullptr);
    QxGridCapabilities capabilities{};
    // A valid address, but not that of a session: the module must find this out by lookup, without
    // reading the object as a session.
    EXPECT_EQ(grid->getCapabilities(grid, reinterpret_cast<QxGridSession*>(&info), &capabilities, &context.context),
              qx::kGridBadRequest);
    // One record for each of the three refusals.
    EXPECT_EQ(context.recorded.size(), 3u);
}

TEST_F(GridModuleTest, ConnectRefusesAProviderItLacks) {
    QxGridServerInfo info{};
    // The query succeeds although the provider does not exist; only connect looks at the
    // provider's name.
    ASSERT_EQ(serverInfoFor(u"Elsewhere", info), 0u);
    const QxGridConnectInfo connectInfo = connectInfoFrom(info);
    QxGridSession* none = nullptr;
    EXPECT_EQ(grid->connect(grid, &connectInfo, &none, &context.context), qx::kGridProviderUnknown);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].first, u"cluster");
    EXPECT_EQ(context.recorded[0].second, u"Elsewhere");
    // The test queried the server without connectTo, so TearDown does not know of this record.
    EXPECT_EQ(grid->freeServerInfo(grid, &info, &context.context), 0u);
}

// The local grid restarts no job: it says so even where the definition
// allows restarts, so that the program tells the user.
TEST_F(GridModuleTest, TheLocalGridSupportsNoRestart) {
    for (const char16_t* server : {u"Local", u"Direct"}) {
        connectTo(server);
        QxGridCapabilities capabilities{};
        // A value the module does not use, so that the 0 below proves it wrote the field.
        capabilities.restartSupported = 7;
        EXPECT_EQ(grid->getCapabilities(grid, session, &capabilities, &context.context), 0u);
        EXPECT_EQ(capabilities.restartSupported, 0);
        disconnect();
    }
}

TEST_F(GridModuleTest, AProgramJobRunsToItsEndWithMarkersAndLog) {
    connectTo(u"Local");
    // Prints each argument in brackets, which shows where one ends, then writes to the error
    // stream and exits with 3 to tell the exit code apart from a plain success.
    writeFile(jobDirectory / "report.sh", "for a in \"$@\"; do echo \"[$a]\"; done; echo oops >&2; exit 3\n");
    std::string id;
    ASSERT_EQ(submit(programJob("report.sh", "-v 'one two' \"x\\\"y\" a\\ b"), id, "report"), 0u);
    EXPECT_TRUE(isLocalJobId(id)) << id;
    // A program that ran and exited with 3 counts as finished; the code itself is in the marker
    // time.end.3. Failed is for jobs that could not start or were killed.
    EXPECT_EQ(finalState(id), kGridJobFinished);

    const Status status = statusOf(id);
    EXPECT_EQ(status.host, hostName());
    // Any real time is far above 0.1, while a missing one is 0.
    EXPECT_GT(status.submitted, 0.1);
    EXPECT_LE(status.submitted, status.started);
    EXPECT_LE(status.started, status.ended);
    EXPECT_TRUE(hasEntry("host." + hostName()));
    EXPECT_TRUE(hasEntry("time.end.3"));
    EXPECT_EQ(contentOf(jobDirectory / ("host." + hostName())), " \n");
    // Options arrive as the shell would split them; both output streams go to the log.
    EXPECT_EQ(contentOf(jobDirectory / "report.log"), "[-v]\n[one two]\n[x\"y]\n[a b]\noops\n");
}

// As a cluster scheduler does with a requeued job: the same runner runs the
// same job again, and the end of the earlier run must not stand.
TEST_F(GridModuleTest, ANewRunOfTheSameJobRemovesTheEarlierEndMarkers) {
    connectTo(u"Local");
    // The exit code comes from a file, so the second run can end differently without a new
    // submission.
    writeFile(jobDirectory / "again.sh", "exit $(cat code)\n");
    writeFile(jobDirectory / "code", "3");
    std::string id;
    ASSERT_EQ(submit(programJob("again.sh"), id), 0u);
    ASSERT_EQ(finalState(id), kGridJobFinished);
    ASSERT_TRUE(hasEntry("time.end.3"));
    writeFile(jobDirectory / "time.end", " \n");  // as a kill writes it
    writeFile(jobDirectory / "code", "5");
    // The first runner holds its lock until it has gone.
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         runnerIsAlive(runnerLockPath(stateRoot.string(), id)) && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(5ms)) {
    }
    // Calls the runner by hand with the state directory and the job ID, and with descriptor 4
    // closed. std::system waits for it, so the markers can be checked right after.
    const std::string rerun = "'" + std::string(ZELNODE_PATH) + "' '" + stateRoot.string() + "' " + id + " 4>&-";
    ASSERT_EQ(std::system(rerun.c_str()), 0);
    // The markers of the first run, with and without a code, must have given way to the one of
    // this run.
    EXPECT_TRUE(hasEntry("time.end.5"));
    EXPECT_FALSE(hasEntry("time.end.3"));
    EXPECT_FALSE(hasEntry("time.end"));
}

TEST_F(GridModuleTest, WithoutABatchCommandTheProgramRunsByItself) {
    connectTo(u"Direct");
    writeFile(jobDirectory / "run", "#!/bin/sh\necho direct $0\n");
    // Without a batch command no shell is put in front, so the file itself must be executable. $0
    // then shows the full path it was started with.
    fs::permissions(jobDirectory / "run", fs::perms::owner_all);
    std::string id;
    ASSERT_EQ(submit(programJob("run"), id), 0u);
    EXPECT_EQ(finalState(id), kGridJobFinished);
    EXPECT_EQ(contentOf(jobDirectory / "run.log"), "direct " + (jobDirectory / "run").string() + "\n");
    EXPECT_TRUE(hasEntry("time.end.0"));
}

// The command and the argument text are the user's: no other user reads them
// in the process list or in the state directory.
TEST_F(GridModuleTest, ACommandJobRunsThroughTheShellOutOfSight) {
    connectTo(u"Local");
    std::string id;
    // The last sleep keeps the shell alive while its command line is read from /proc. Only "done"
    // is not redirected, so it alone reaches the log.
    ASSERT_EQ(submit(commandJob("echo a, b | tr a-z A-Z > out.txt; echo $$ > shell.pid; sleep 0.3; echo done"), id,
                     "RUNCMD"),
              0u);
    waitForLine(jobDirectory / "shell.pid");
    for (const pid_t process : {runnerOf(id), pidIn(jobDirectory / "shell.pid")}) {
        ASSERT_GT(process, 0);
        const std::string commandLine = contentOf("/proc/" + std::to_string(process) + "/cmdline");
        // An empty text would mean that the process has already gone, and the two searches below
        // would then prove nothing.
        EXPECT_FALSE(commandLine.empty());
        EXPECT_EQ(commandLine.find("tr a-z"), std::string::npos) << commandLine;
        EXPECT_EQ(commandLine.find("ZELBATCHWRKDIR"), std::string::npos) << commandLine;
    }
    EXPECT_EQ(finalState(id), kGridJobFinished);
    EXPECT_EQ(contentOf(jobDirectory / "out.txt"), "A, B\n");
    EXPECT_EQ(contentOf(jobDirectory / "runcmd.log"), "done\n");
    EXPECT_TRUE(hasEntry("time.end.0"));
    for (const std::string& file : {jobFilePath(stateRoot.string(), id), commandScriptPath(stateRoot.string(), id)}) {
        // Read and write for the owner and nothing for others, mode 0600; the state directory
        // below has 0700.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << file;
    }
    EXPECT_EQ(fs::status(stateRoot).permissions() & fs::perms::all, fs::perms::owner_all);
}

// The reason is a piece of text that must occur in the job's log.
struct StartFailure {
    const char* label;
    const char16_t* server;
    const char* reason;
};

// Test names and failure lines show the case by its label.
void PrintTo(const StartFailure& testCase, std::ostream* out) { *out << testCase.label; }

class JobThatCannotStart : public GridModuleTest, public testing::WithParamInterface<StartFailure> {};

TEST_P(JobThatCannotStart, FailsWithItsReasonInItsLog) {
    connectTo(GetParam().server);
    std::string id;
    // The submission itself succeeds, since the runner starts. That the job cannot start shows
    // only afterwards, in its state, its marker and its log.
    ASSERT_EQ(submit(programJob("absent.sh"), id), 0u);
    EXPECT_EQ(finalState(id), kGridJobFailed);
    EXPECT_GT(statusOf(id).ended, 0.1);
    // 127 is the code a shell gives for a command it cannot find; here the runner marks it for a
    // program that could not be started.
    EXPECT_TRUE(hasEntry("time.end.127"));
    const std::string log = contentOf(jobDirectory / "absent.log");
    EXPECT_NE(log.find(GetParam().reason), std::string::npos) << log;
}

// The server Local is not among the cases: its /bin/sh exists and would start, and the missing
// script would then be the shell's own error.
const StartFailure kStartFailures[] = {
    {"ProgramMissing", u"Direct", "cannot run "},
    {"BatchCommandMissing", u"Broken Shell", "cannot run /no/such/shell: No such file or directory"},
};

INSTANTIATE_TEST_SUITE_P(GridModule, JobThatCannotStart, testing::ValuesIn(kStartFailures),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(GridModuleTest, AJobWithoutItsWorkDirectoryFailsWithTheReasonInTheRunnersLog) {
    connectTo(u"Local");
    fs::remove_all(jobDirectory);
    std::string id;
    ASSERT_EQ(submit(programJob("report.sh"), id), 0u);
    EXPECT_EQ(finalState(id), kGridJobFailed);
    EXPECT_GT(statusOf(id).ended, 0.1);
    // With the job directory gone there is no place for the job's log, so the reason stands in the
    // runner's log under the state directory.
    const std::string log = contentOf(runnerLogPath(stateRoot.string(), id));
    EXPECT_NE(log.find("cannot be reached: No such file or directory"), std::string::npos) << log;
}

// The job reads its paths as the submitting command did: a relative GRIDWORK
// is relative to the submitter's current directory.
TEST_F(GridModuleTest, ARelativeWorkDirectoryMeansWhatItMeantToTheSubmitter) {
    connectTo(u"Local");
    writeFile(jobDirectory / "where.sh", "pwd\n");
    const fs::path before = fs::current_path();
    fs::current_path(scratch.path());
    const std::string relative = fs::relative(jobDirectory, scratch.path()).string();
    std::string id;
    // The result is kept and checked only after the old directory is back; an ASSERT in between
    // would leave the test process in the scratch directory.
    const StatusCode submitted =
        submit("ZELBATCHZELPGM:where.sh,ZELWANTJOBINFO:1," + workDirectoryPiece(relative), id);
    fs::current_path(before);
    ASSERT_EQ(submitted, 0u);
    EXPECT_EQ(finalState(id), kGridJobFinished);
    // pwd printed the absolute path, although the job was given a path relative to the scratch
    // directory and ran after the test had left it.
    EXPECT_EQ(contentOf(jobDirectory / "where.log"), jobDirectory.string() + "\n");
    EXPECT_TRUE(hasEntry("time.end.0"));
}

// A job the provider does not know (never its own, or forgotten) makes a
// status query fail with nothing for the program's log: its markers decide.
TEST_F(GridModuleTest, StatusOfAJobTheGridDoesNotKnowFailsQuietly) {
    connectTo(u"Local");
    // An ID of the right form without a job, one of another kind, one shaped like a path and one
    // too short.
    for (const char* id : {"local-20260101000000-deadbeef", "other-7", "../state", "local-1"}) {
        EXPECT_EQ(statusOf(id).result, qx::kGridJobUnknown) << id;
    }
    EXPECT_TRUE(context.recorded.empty());
    // A kill is a request the user made: it says why it failed.
    EXPECT_EQ(terminate("local-20260101000000-deadbeef"), qx::kGridJobUnknown);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].first, u"local-20260101000000-deadbeef");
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
    // Gives a job that was started after all the time to create its file; without the pause the
    // check could pass too early.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(hasEntry("ran"));
    // The refusal must come before a job is recorded, too. is_empty throws when the directory does
    // not exist, so it has been made by now.
    EXPECT_TRUE(fs::is_empty(stateRoot / "jobs"));
}

// The spec has the right size but not the flag kJobSpecHasArguments, and that is enough for a
// refusal.
TEST_F(GridModuleTest, ASpecWithoutArgumentTextIsRefused) {
    connectTo(u"Local");
    QxGridJobSpec spec{};
    spec.specSize = sizeof spec;
    char16_t buffer[64] = {};
    std::int64_t length = 64;
    EXPECT_EQ(grid->submitJob(grid, session, &spec, buffer, &length, &context.context), qx::kGridBadRequest);
    spec.specSize = 160;
    EXPECT_EQ(grid->submitJob(grid, session, &spec, buffer, &length, &context.context), qx::kGridBadRequest);
}

// Children that ignore SIGTERM and one that left the job's process group:
// terminateJob returns only when none of them is left, so that a results
// action right after it finds nothing still writing.
TEST_F(GridModuleTest, KillEndsEveryProcessOfTheJobBeforeItReturns) {
    connectTo(u"Local");
    writeFile(jobDirectory / "stubborn.sh",
              "trap '' TERM\n"
              "sleep 30 & echo $! > background.pid\n"
              "setsid sleep 30 & echo $! > escaped.pid\n"
              "echo $$ > leader.pid\n"
              "sleep 30\n");
    std::string id;
    ASSERT_EQ(submit(programJob("stubborn.sh"), id), 0u);
    // The script writes this file last, so the other two pids can be read as well.
    waitForLine(jobDirectory / "leader.pid");
    const pid_t processes[] = {pidIn(jobDirectory / "background.pid"), pidIn(jobDirectory / "escaped.pid"),
                               pidIn(jobDirectory / "leader.pid")};
    // Shows that the processes were there before the kill; otherwise their absence below would
    // mean nothing.
    for (const pid_t process : processes) ASSERT_FALSE(isGone(process));

    ASSERT_EQ(terminate(id), 0u);
    for (const pid_t process : processes) EXPECT_TRUE(isGone(process)) << process;
    // The leader's pid is also the number of its group; as a negative target it covers members
    // whose pids the test does not know.
    EXPECT_TRUE(isGone(-processes[2])) << "the job's process group";
    // 137 is 128 + 9, the code for an end by SIGKILL, which follows once the grace time of 300 ms
    // has passed.
    EXPECT_TRUE(hasEntry("time.end.137")) << "killed after the grace time";
    const Status status = statusOf(id);
    EXPECT_EQ(status.state, kGridJobFailed);
    EXPECT_GT(status.ended, 0.1);
    EXPECT_TRUE(context.recorded.empty());
}

TEST_F(GridModuleTest, KillOfAJobThatListensEndsItWithTheTerminationSignal) {
    connectTo(u"Local");
    writeFile(jobDirectory / "sleeper.sh", "echo started; sleep 30; echo never\n");
    std::string id;
    ASSERT_EQ(submit(programJob("sleeper.sh"), id), 0u);
    // The line in the log proves that the shell is running and now sleeping; an earlier kill could
    // hit the job before it starts.
    waitForLine(jobDirectory / "sleeper.log");
    ASSERT_EQ(terminate(id), 0u);
    // 143 is 128 + 15: SIGTERM was enough. The missing "never" in the log shows that the shell did
    // not go on after the sleep.
    EXPECT_TRUE(hasEntry("time.end.143"));
    EXPECT_EQ(contentOf(jobDirectory / "sleeper.log"), "started\n");
    EXPECT_EQ(statusOf(id).state, kGridJobFailed);
}

// Every signal the provider sends, by target.
std::vector<pid_t> signalled;
// Passes the signal on to the real kill, so the provider works as usual. The list outlasts a test,
// and each user clears it first.
int recordingKill(pid_t pid, int signal) {
    signalled.push_back(pid);
    return ::kill(pid, signal);
}

// The old process group may belong to someone else by now.
TEST_F(GridModuleTest, KillOfAJobThatHasEndedSendsNoSignal) {
    connectTo(u"Local");
    std::string id;
    ASSERT_EQ(submit(commandJob("true"), id), 0u);
    ASSERT_EQ(finalState(id), kGridJobFinished);
    // Made before the replacement and destroyed at the end of the scope, also when an ASSERT
    // leaves early, so that later tests get the real call back.
    SystemCallsRestorer restore;
    signalled.clear();
    systemCalls().kill = &recordingKill;
    EXPECT_EQ(terminate(id), 0u);
    EXPECT_TRUE(signalled.empty());
    EXPECT_TRUE(context.recorded.empty());
}

// A pid is only a number: the provider signals the runner it recorded only
// while the pid still names that process (same boot, same start time).
TEST_F(GridModuleTest, KillNeverSignalsAProcessThatMerelyHasTheRunnersPid) {
    connectTo(u"Local");
    writeFile(jobDirectory / "sleeper.sh", "sleep 30\n");
    std::string id;
    ASSERT_EQ(submit(programJob("sleeper.sh"), id), 0u);
    waitForState(id, kGridJobRunning);
    const std::optional<ProcessIdentity> runner = readRunnerIdentity(stateRoot.string(), id);
    ASSERT_TRUE(runner);
    ProcessIdentity reused = *runner;
    reused.startTime += 1;  // the pid now stands for another process
    // writeRunnerIdentity returns a failure that converts to bool, so false means it was written.
    ASSERT_FALSE(writeRunnerIdentity(stateRoot.string(), id, reused));
    {
        SystemCallsRestorer restore;
        signalled.clear();
        systemCalls().kill = &recordingKill;
        EXPECT_EQ(terminate(id), qx::kGridTerminateFailed);
        EXPECT_TRUE(signalled.empty());
    }
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_NE(context.recorded[0].second.find(u"not the process"), std::u16string::npos);
    EXPECT_FALSE(isGone(runner->pid));
    // Puts the true identity back, as otherwise the job would sleep on for its 30 seconds. The
    // scope above has ended, so this terminate uses the real kill again.
    ASSERT_FALSE(writeRunnerIdentity(stateRoot.string(), id, *runner));
    EXPECT_EQ(terminate(id), 0u);
}

TEST_F(GridModuleTest, ARunnerThatVanishedLeavesItsJobFailedWithAnEndTime) {
    connectTo(u"Local");
    writeFile(jobDirectory / "sleeper.sh", "echo $$ > leader.pid; sleep 30\n");
    std::string id;
    ASSERT_EQ(submit(programJob("sleeper.sh"), id), 0u);
    // The script's pid is needed at the end of the test, so it must be written before the runner
    // dies.
    waitForLine(jobDirectory / "leader.pid");
    // SIGKILL gives the runner no chance to write the job's end.
    ASSERT_EQ(kill(runnerOf(id), SIGKILL), 0);
    EXPECT_EQ(finalState(id), kGridJobFailed);
    // Nobody wrote an end time for this job, yet the query has to supply one for the failed state.
    EXPECT_GT(statusOf(id).ended, 0.1);
    EXPECT_FALSE(hasEntry("time.end.137"));
    kill(-pidIn(jobDirectory / "leader.pid"), SIGKILL);  // what the runner held is orphaned now
}

TEST_F(GridModuleTest, AJobEndsWhenItsLastProcessHasEnded) {
    connectTo(u"Local");
    // The shell itself ends at once; the background sleep is what keeps the job going.
    writeFile(jobDirectory / "quick.sh", "sleep 0.5 & echo $! > background.pid; echo quick\n");
    std::string id;
    ASSERT_EQ(submit(programJob("quick.sh"), id), 0u);
    EXPECT_EQ(finalState(id), kGridJobFinished);
    EXPECT_TRUE(isGone(pidIn(jobDirectory / "background.pid")));
    const Status status = statusOf(id);
    // The sleep takes 0.5 seconds; 0.45 leaves some room for the times at which start and end are
    // noted.
    EXPECT_GE(status.ended - status.started, 0.45);
    EXPECT_TRUE(hasEntry("time.end.0"));
}

class Staging : public GridModuleTest, public testing::WithParamInterface<const char*> {};

// scp where it is installed; pscp copies no local files, so the runner does.
TEST_P(Staging, RunsTheJobInItsNodeDirectoryAndBringsTheFilesBack) {
    connectTo(u"Local");
    // Leaves a plain file, a directory with a file and a symbolic link, so the way back is tested
    // with each kind.
    writeFile(jobDirectory / "calc.sh", "pwd > where.txt; cat input.txt input.txt > output.txt; mkdir out; "
                                        "echo deep > out/deep.txt; ln -s output.txt link\n");
    writeFile(jobDirectory / "input.txt", "data\n");
    writeFile(jobDirectory / "not-staged.txt", "x\n");
    writeFile(jobDirectory / "zeljixo.stagein.files", "calc.sh\ninput.txt\n");
    std::string id;
    ASSERT_EQ(submit(stagedProgramJob("calc.sh", GetParam()), id), 0u);
    EXPECT_EQ(finalState(id), kGridJobFinished);
    EXPECT_EQ(contentOf(jobDirectory / "output.txt"), "data\ndata\n");
    // The script printed its working directory, which proves that it ran in the node directory and
    // not in the job directory.
    EXPECT_EQ(contentOf(jobDirectory / "where.txt"), nodeDirectoryOfTheJob().string() + "\n");
    EXPECT_EQ(contentOf(jobDirectory / "out" / "deep.txt"), "deep\n");
    // The link must come back as a link with its relative target, not as a copy of the file it
    // points to.
    EXPECT_EQ(fs::read_symlink(jobDirectory / "link"), "output.txt");
    EXPECT_TRUE(hasEntry("calc.log"));
    EXPECT_TRUE(hasEntry("zeljixo.stageout.done"));
    EXPECT_TRUE(hasEntry("time.end.0"));
    // After a successful copy back the node directory has served its purpose and is gone.
    EXPECT_FALSE(fs::exists(nodeDirectoryOfTheJob()));
}

INSTANTIATE_TEST_SUITE_P(GridModule, Staging, testing::Values("scp", "pscp"));

TEST_F(GridModuleTest, AKilledStagedJobLeavesItsNodeDirectoryForTheRetrievalJob) {
    connectTo(u"Local");
    writeFile(jobDirectory / "long.sh", "echo half > partial.txt; sleep 30\n");
    writeFile(jobDirectory / "zeljixo.stagein.files", "long.sh\n");
    std::string id;
    ASSERT_EQ(submit(stagedProgramJob("long.sh", "scp"), id), 0u);
    // The file appears in the node directory first. Once it has a line, there is a partial result
    // for the kill to leave behind.
    waitForLine(nodeDirectoryOfTheJob() / "partial.txt");
    ASSERT_EQ(terminate(id), 0u);
    EXPECT_TRUE(hasEntry("time.end.143"));
    EXPECT_FALSE(hasEntry("zeljixo.stageout.done"));
    // A killed job copies nothing back, and the missing marker above tells that its results are
    // still on the node.
    EXPECT_FALSE(hasEntry("partial.txt"));
    ASSERT_TRUE(fs::exists(nodeDirectoryOfTheJob() / "partial.txt"));

    // Without ZELFORCECLEAN the node directory stays after the copy back.
    std::string retrieval;
    ASSERT_EQ(submit(retrievalJob(false), retrieval, "ZELJIXO-Get-Files"), 0u);
    EXPECT_EQ(finalState(retrieval), kGridJobFinished);
    EXPECT_EQ(contentOf(jobDirectory / "partial.txt"), "half\n");
    EXPECT_TRUE(hasEntry("zeljixo.stageout.done"));
    EXPECT_TRUE(fs::exists(nodeDirectoryOfTheJob()));
    // The retrieval job marks nothing of the job it serves but the stage-out.
    EXPECT_TRUE(hasEntry("time.end.143"));
    EXPECT_FALSE(hasEntry("time.end.0"));

    // The second retrieval finds partial.txt already in the job directory and has to cope with it;
    // this time it may remove the node directory.
    ASSERT_EQ(submit(retrievalJob(true), retrieval, "ZELJIXO-Get-Files"), 0u);
    EXPECT_EQ(finalState(retrieval), kGridJobFinished);
    EXPECT_FALSE(fs::exists(nodeDirectoryOfTheJob()));
}

// ZELFORCECLEAN removes the node directory only after a copy back that
// worked: never the only copy of the job's results.
TEST_F(GridModuleTest, ARetrievalThatCannotCopyBackKeepsTheNodeDirectory) {
    connectTo(u"Local");
    fs::create_directories(nodeDirectoryOfTheJob());
    writeFile(nodeDirectoryOfTheJob() / "result", "precious\n");
    // Stands where the file of the same name has to go, so the copy fails even for a user with all
    // permissions.
    fs::create_directory(jobDirectory / "result");  // a file cannot replace it
    std::string retrieval;
    ASSERT_EQ(submit(retrievalJob(true), retrieval, "ZELJIXO-Get-Files"), 0u);
    // The failed copy decides the job's state and also withholds the stage-out marker, so the
    // program does not take the results for retrieved.
    EXPECT_EQ(finalState(retrieval), kGridJobFailed);
    EXPECT_FALSE(hasEntry("zeljixo.stageout.done"));
    EXPECT_EQ(contentOf(nodeDirectoryOfTheJob() / "result"), "precious\n");
    EXPECT_NE(contentOf(runnerLogPath(stateRoot.string(), retrieval)).find("is a directory"), std::string::npos);
}

// The runner deletes its node directory: a ZELJOBDIR that reaches outside the
// node root is refused before anything is made or deleted.
TEST_F(GridModuleTest, AJobDirectoryThatIsNotASingleNameIsRefused) {
    connectTo(u"Local");
    fs::create_directories(stateRoot / "keep");
    writeFile(stateRoot / "keep" / "file", "k");
    writeFile(jobDirectory / "calc.sh", "true\n");
    std::string id;
    // The submission is accepted: the name is checked by the runner, so the refusal appears in its
    // log and in the job's state.
    ASSERT_EQ(submit(programJob("calc.sh") + ",ZELSTAGECMD:scp,ZELJOBDIR:..", id), 0u);
    EXPECT_EQ(finalState(id), kGridJobFailed);
    EXPECT_NE(contentOf(runnerLogPath(stateRoot.string(), id)).find("is not a single name"), std::string::npos);
    // The witness that nothing below the state directory was deleted along the way.
    EXPECT_EQ(contentOf(stateRoot / "keep" / "file"), "k");
    EXPECT_FALSE(hasEntry("time.end.0"));
}

// The stage-in list is written in the submitting session's encoding, the
// file names on disk are UTF-8.
class Latin1Session : public GridModuleTest {
protected:
    std::string codeset() override { return "ISO-8859-1"; }
};

TEST_F(Latin1Session, StagesAFileWithANonAsciiName) {
    connectTo(u"Local");
    writeFile(jobDirectory / "list.sh", "ls > listing.txt\n");
    writeFile(jobDirectory / "caf\xc3\xa9.txt", "au lait\n");
    // The same name as the file above in the other encoding: the letter é is the one byte e9 here
    // and the two bytes c3 a9 on disk. The runner has to convert the list to find the file.
    writeFile(jobDirectory / "zeljixo.stagein.files", "list.sh\ncaf\xe9.txt\n");
    std::string id;
    ASSERT_EQ(submit(stagedProgramJob("list.sh", "pscp"), id), 0u);
    EXPECT_EQ(finalState(id), kGridJobFinished);
    // Listed inside the node directory: the two staged files, the log, and listing.txt itself,
    // which the shell creates before ls starts. The name with é is there in UTF-8.
    EXPECT_EQ(contentOf(jobDirectory / "listing.txt"), "caf\xc3\xa9.txt\nlist.log\nlist.sh\nlisting.txt\n");
}

// A runner that takes its time to start, so that the job is seen pending.
class SlowStartTest : public GridModuleTest {
protected:
    std::string nodeRunner() override {
        const fs::path wrapper = scratch.path() / "slow-zelnode";
        // exec replaces the shell by the real runner, which keeps the wrapper's pid and gets the
        // arguments unchanged through "$@".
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
    // Asked right after the submission, while the wrapper still sleeps its 0.2 seconds; the host
    // and start time are therefore unknown.
    const Status first = statusOf(id);
    EXPECT_EQ(first.state, kGridJobSubmitted);
    EXPECT_TRUE(first.host.empty());
    EXPECT_GT(first.submitted, 0.1);
    EXPECT_EQ(first.started, 0);
    // The job sleeps as well, so that the running state lasts much longer than the 5 ms between
    // two polls.
    EXPECT_EQ(statesUntilEnd(id), (std::vector<std::int32_t>{kGridJobSubmitted, kGridJobRunning, kGridJobFinished}));
}

class MissingRunnerTest : public GridModuleTest {
protected:
    // A path in the scratch directory where nothing is ever written, so starting the runner must
    // fail.
    std::string nodeRunner() override { return (scratch.path() / "no-zelnode").string(); }
};

TEST_F(MissingRunnerTest, SubmitFailsAndTheJobIsMarkedFailed) {
    connectTo(u"Local");
    std::string id;
    EXPECT_EQ(submit(commandJob("true"), id, "lost"), qx::kGridSubmitFailed);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].first, u"lost");
    EXPECT_NE(context.recorded[0].second.find(u"No such file or directory"), std::u16string::npos);
    // A failed submission hands out no ID, so the test takes it from the name of the job's entry
    // in the state directory.
    const auto jobs = fs::directory_iterator(stateRoot / "jobs");
    ASSERT_NE(jobs, fs::directory_iterator());
    const std::optional<JobState> state = readJobState(stateRoot.string(), jobs->path().filename().string());
    ASSERT_TRUE(state);
    // The entry must not stay pending: no runner exists that could ever move it on.
    EXPECT_EQ(state->phase, JobPhase::failed);
    EXPECT_GT(state->ended, 0);
}

}  // namespace
}  // namespace qxgrid
