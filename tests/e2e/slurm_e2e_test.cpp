// The grid actions on a real Slurm cluster where Slurm itself decides: bad
// partitions, scheduler options, time limits, a runner that dies, jobs Slurm
// has forgotten, a configuration that cannot be read; and, alone, with the
// cluster changed under the program (SlurmClusterFault): a controller that
// is down, a node that fails. They run only in the Slurm pass of the
// end-to-end tests (tools/test-slurm.sh).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/e2e/grid_run.h"

namespace zeljixo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a command prints on its standard output.
std::string outputOf(const std::string& command) {
    // Stays empty when the pipe cannot be opened, which looks the same to the caller as a command
    // that printed nothing. The command's exit status is not kept.
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        for (std::size_t got; (got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), got);
        pclose(pipe);
    }
    return out;
}

// The error output is folded in, so a refusal by scontrol shows in the message of the check that
// fails.
std::string scontrolShowJob(const std::string& id) { return outputOf("scontrol show job " + id + " 2>&1"); }

// Each test gets a GridWorld of its own; the tests read the job directories and the state
// directory in it beside what the program prints.
class SlurmGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from this function only, so a SetUp that builds on this one has to ask
        // IsSkipped before it goes on.
        if (!testGrid().slurm) GTEST_SKIP() << "runs on a Slurm cluster (tools/test-slurm.sh)";
    }

    // Submits the program; its ID and directory.
    std::pair<std::string, fs::path> submit(const std::string& name, const std::string& body,
                                            std::vector<std::string> extra = {}) {
        const RunResult result = world.submit(name, body, extra);
        // An ASSERT cannot be used in a function that returns a value, so after a failed submit
        // the test goes on with whatever ID and directory the output yields.
        EXPECT_EQ(result.exitStatus, 0) << describe(result);
        return {jobIdOf(result), jobDirectoryOf(result)};
    }

    GridWorld world;
};

TEST_F(SlurmGridTest, APartitionThatDoesNotExistFailsTheSubmitWithSlurmsReason) {
    const fs::path program = world.script("p.sh", "true\n");
    // The unknown workload is reported but does not stop the submit; the failure comes from the
    // partition, which Slurm refuses.
    const RunResult result = world.run({"-GRIDSUBMITPGM", program.string(), "-GRIDWORKLOAD", "nosuch"});
    EXPECT_EQ(result.exitStatus, 4) << describe(result);
    const std::string out = afterGridBanner(result);
    EXPECT_NE(out.find("Workload value \"nosuch\" does not exist in the Zel Metadata Repository.\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(" ERROR:Grid job p could not be started: Invalid partition name specified\n"), std::string::npos)
        << out;
    const auto directories = namesIn(world.userDirectory());
    // The job's directory stays after the refusal, but without a job.id. marker, since Slurm never
    // gave an ID.
    ASSERT_EQ(directories.size(), 1u);
    EXPECT_FALSE(hasMarker(world.userDirectory() / directories[0], "job.id."));
    EXPECT_TRUE(namesIn(world.state() / "slurm" / "jobs").empty()) << "no files of a job that was never submitted";
}

TEST_F(SlurmGridTest, OptionsAndARestartRequestReachTheJobAndItsArgumentsStayPrivate) {
    // A value that begins with a blank is not read as an option of the program.
    const auto [id, directory] = submit("opts", "sleep 3\n",
                                        {"-GRIDRESTARTOK", "-GRIDJOBOPTS", " --comment=zeljixo-test -c 2",
                                         "-GRIDWORKLOAD", "long"});
    // An empty ID would make the scontrol query below ask about no particular job.
    ASSERT_FALSE(id.empty());
    const std::string job = scontrolShowJob(id);
    EXPECT_NE(job.find("JobName=opts"), std::string::npos) << job;
    EXPECT_NE(job.find("Partition=long"), std::string::npos) << job;
    // Requeue=1 comes from -GRIDRESTARTOK, and CPUs/Task=2 further down from the "-c 2" in the job
    // options.
    EXPECT_NE(job.find("Requeue=1"), std::string::npos) << job;
    EXPECT_NE(job.find("Comment=zeljixo-test"), std::string::npos) << job;
    EXPECT_NE(job.find("CPUs/Task=2"), std::string::npos) << job;

    // The host. marker shows that the job has started, and its three seconds of sleep leave time
    // for ps to find the runner.
    ASSERT_TRUE(eventually([&] { return hasMarker(directory, "host."); }));
    // Command lines can be seen through ps, so a name from the job's arguments must not turn up
    // there. Finding zelnode first proves that the runner was in the list at all.
    const std::string processes = outputOf("ps -eo args");
    EXPECT_NE(processes.find("zelnode"), std::string::npos) << processes;
    EXPECT_EQ(processes.find("ZELBATCHWRKDIR"), std::string::npos) << processes;
    const auto keys = namesIn(world.state() / "slurm" / "jobs");
    ASSERT_EQ(keys.size(), 1u);
    struct stat info {};
    ASSERT_EQ(stat((world.state() / "slurm" / "jobs" / keys[0] / "job").c_str(), &info), 0);
    // The mask leaves only the permission bits: 0100600 & 0777 is 0600, readable and writable by
    // the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(eventually([&] { return fs::exists(directory / "time.end.0"); }));
}

TEST_F(SlurmGridTest, AJobOverItsTimeLimitFailsAndIsCollected) {
    // --time=1 is one minute against a sleep of ten, so only the limit can end this job.
    const auto [id, directory] = submit("limited", "sleep 600\n", {"-GRIDJOBOPTS", " --time=1"});
    // Slurm's smallest limit is a minute; it acts on it within its next check.
    ASSERT_TRUE(eventually([&] { return hasMarker(directory, "time.end."); }, 150s))
        << ::testing::PrintToString(namesIn(directory));
    // 143 is 128 + 15, the status a shell reports for a program ended by SIGTERM.
    EXPECT_TRUE(fs::exists(directory / "time.end.143")) << "the runner ended the program with SIGTERM";
    // The marker may be there before Slurm has recorded the state, so the state is waited for as
    // well.
    EXPECT_TRUE(eventually([&] { return scontrolShowJob(id).find("JobState=TIMEOUT") != std::string::npos; }));
    const RunResult status = world.run({"-GRIDGETSTATUS", id});
    // The message holds real parentheses, so the expression escapes them; ".*" passes over the
    // text between the state and the return code.
    EXPECT_TRUE(std::regex_search(afterGridBanner(status), std::regex("  " + id + " \\(limited\\) has Failed: .*RC:143")))
        << describe(status);
    const RunResult results = world.run({"-GRIDGETRESULTS", id});
    EXPECT_EQ(results.exitStatus, 0) << describe(results);
    // The collected directory keeps its name and now lies under the world's root.
    EXPECT_TRUE(fs::exists(world.root() / directory.filename() / "job.info")) << describe(results);
}

TEST_F(SlurmGridTest, AJobWhoseRunnerIsKilledEndsAndIsCollected) {
    const auto [id, directory] = submit("orphan", "sleep 600\n");
    // Killing is of use only once the runner is there, which the host. marker shows.
    ASSERT_TRUE(eventually([&] { return hasMarker(directory, "host."); }));
    // The state directory in the pattern limits the kill to runners of this test's world. SIGKILL
    // leaves the runner no chance to write an end marker.
    std::system(("pkill -KILL -f 'zelnode.*" + world.state().string() + "'").c_str());
    // Without the runner's end marker, Slurm's end of the job is the end.
    ASSERT_TRUE(eventually([&] { return scontrolShowJob(id).find("JobState=FAILED") != std::string::npos; }));
    // With no end marker, the Failed in the status below can only rest on what Slurm says.
    EXPECT_FALSE(hasMarker(directory, "time.end"));
    const RunResult status = world.run({"-GRIDGETSTATUS", "ALL"});
    EXPECT_TRUE(std::regex_search(afterGridBanner(status), std::regex("  " + id + " \\(orphan\\) has Failed: .*Ended: ")))
        << describe(status);
    const RunResult results = world.run({"-GRIDGETRESULTS", "ALL"});
    EXPECT_EQ(results.exitStatus, 0) << describe(results);
    // Collecting takes the directory away from the grid's side, so a second collection would not
    // find it there.
    EXPECT_FALSE(fs::exists(directory));
    EXPECT_TRUE(fs::exists(world.root() / directory.filename() / "job.info")) << describe(results);
}

TEST_F(SlurmGridTest, JobsSlurmNoLongerKnowsAreToldByTheirMarkers) {
    // Slurm forgets ended jobs after MinJobAge; 4000000 is an ID it never gave.
    world.layOut("forgotten", {"job.id.4000000", "host.node7", "time.end.0"});
    // No end marker here, so with Slurm silent the host. marker alone makes the job count as
    // running. The job above has time.end.0 and counts as finished.
    world.layOut("lost", {"job.id.4000001", "host.node7"});
    const RunResult status = world.run({"-GRIDGETSTATUS", "ALL"});
    EXPECT_EQ(status.exitStatus, 0) << describe(status);
    const auto lines = linesOf(afterGridBanner(status));
    ASSERT_EQ(lines.size(), 2u) << describe(status);
    EXPECT_TRUE(lines[0].starts_with("  4000000 (forgotten) is Finished:  ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("  4000001 (lost) is Running:   ")) << lines[1];

    // Markers are enough for a status but not for a kill, which needs a job that Slurm knows.
    const RunResult kill = world.run({"-GRIDKILLJOB", "4000001"});
    EXPECT_EQ(kill.exitStatus, 4) << describe(kill);
    EXPECT_EQ(afterGridBanner(kill), " ERROR:Grid job 4000001 is not known to the grid.\n");
}

TEST_F(SlurmGridTest, AConfigurationThatCannotBeReadIsNamedAndTheMarkersStillTell) {
    world.layOut("done", {"job.id.4000000", "host.node7", "time.end.0"});
    const fs::path program = world.script("p.sh", "true\n");
    // Both actions meet the same unreadable configuration and begin with the same error line. The
    // submit needs Slurm and fails with 4; the status falls back on the markers and succeeds.
    for (const auto& arguments : {std::vector<std::string>{"-GRIDSUBMITPGM", program.string()},
                                  std::vector<std::string>{"-GRIDGETSTATUS", "ALL"}}) {
        std::vector<std::string> all = world.gridArguments();
        all.insert(all.end(), arguments.begin(), arguments.end());
        // Built by hand instead of through world.run, because the environment has to be changed
        // before the program starts.
        RunOptions options = world.options(all);
        // Nothing creates this file, so the open fails with "No such file or directory".
        options.environment["SLURM_CONF"] = (world.root() / "absent.conf").string();
        const RunResult result = runProgram(ZELJIXO_PROGRAM, options);
        SCOPED_TRACE(describe(result));
        const std::string out = afterGridBanner(result);
        EXPECT_TRUE(out.starts_with(" ERROR:Grid provider slurm cannot be used: the Slurm configuration " +
                                    (world.root() / "absent.conf").string() +
                                    " cannot be read: No such file or directory\n"));
        if (arguments[0] == "-GRIDSUBMITPGM") {
            EXPECT_EQ(result.exitStatus, 4);
        } else {
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_NE(out.find("  4000000 (done) is Finished:  "), std::string::npos);
        }
    }
}

// A FIFO would keep a reader waiting for a writer that never comes.
TEST_F(SlurmGridTest, AFifoInPlaceOfTheConfigurationIsRefusedAtOnce) {
    const fs::path fifo = world.root() / "slurm.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> all = world.gridArguments();
    all.insert(all.end(), {"-GRIDSUBMITPGM", world.script("p.sh", "true\n").string()});
    RunOptions options = world.options(all);
    options.environment["SLURM_CONF"] = fifo.string();
    // Should the program hang on the FIFO, it is killed after 20 seconds, and the exit status of
    // -1 fails the check for 4.
    options.timeout = std::chrono::seconds(20);
    const RunResult result = runProgram(ZELJIXO_PROGRAM, options);
    SCOPED_TRACE(describe(result));
    EXPECT_EQ(result.exitStatus, 4);
    EXPECT_TRUE(afterGridBanner(result).starts_with(
        " ERROR:Grid provider slurm cannot be used: the Slurm configuration " + fifo.string() +
        " cannot be read: it is not a regular file\n"));
}

// --- the cluster changed under the program; these run alone -------------------

class SlurmClusterFaultTest : public SlurmGridTest {
protected:
    void SetUp() override {
        SlurmGridTest::SetUp();
        // The skip in the base class only left that function; without this line the set-up would
        // go on for a test already skipped.
        if (IsSkipped()) return;
        const char* script = std::getenv("ZELJIXO_SLURM_CLUSTER");
        if (!script) GTEST_SKIP() << "needs ZELJIXO_SLURM_CLUSTER, the cluster's script";
        cluster = script;
    }
public:
    // Public because the guard in a test calls it through a pointer to this class: a test body is
    // a derived class and may not reach a protected member that way. A result of 0 means the
    // script succeeded.
    int control(const std::string& command) const { return std::system(("bash " + cluster + " " + command).c_str()); }

protected:
    std::string cluster;
};

TEST_F(SlurmClusterFaultTest, AControllerThatIsDownGetsOneLineAndTheMarkersDecide) {
    const auto [id, directory] = submit("going", "sleep 60\n");
    // The job must be running before the controller goes, or there would be no host. marker to
    // tell its state by.
    ASSERT_TRUE(eventually([&] { return hasMarker(directory, "host."); }));
    ASSERT_EQ(control("stop-controller"), 0);
    // Starts the controller again on every way out, also when an ASSERT returns early. On the
    // normal path the test has already started it, and this runs once more at the end.
    struct Restart {
        const SlurmClusterFaultTest* test;
        ~Restart() { test->control("start-controller"); }
    } restart{this};

    const RunResult status = world.run({"-GRIDGETSTATUS", "ALL"});
    EXPECT_EQ(status.exitStatus, 0) << describe(status);
    const auto lines = linesOf(afterGridBanner(status));
    // One line for the controller and one for the job.
    ASSERT_EQ(lines.size(), 2u) << describe(status);
    EXPECT_TRUE(lines[0].starts_with(" ERROR:The Slurm controller cannot be asked about jobs: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("  " + id + " (going) is Running:   ")) << lines[1];

    const RunResult kill = world.run({"-GRIDKILLJOB", id});
    EXPECT_EQ(kill.exitStatus, 4) << describe(kill);
    EXPECT_NE(afterGridBanner(kill).find(" ERROR:Grid job " + id + " cannot be terminated: "), std::string::npos)
        << describe(kill);
    // The refused kill left the job alone: no end was recorded.
    EXPECT_FALSE(hasMarker(directory, "time.end"));

    ASSERT_EQ(control("start-controller"), 0);
    // The same kill is accepted now, so the controller still knows the job after its restart.
    const RunResult again = world.run({"-GRIDKILLJOB", id});
    EXPECT_EQ(afterGridBanner(again), "Termination requested for job ID " + id + ".\n") << describe(again);
}

TEST_F(SlurmClusterFaultTest, ANodeThatFailsFailsItsJobAndRequeuesTheRestartableOne) {
    const auto [plain, plainDirectory] = submit("plain", "sleep 60\n");
    const auto [restartable, restartableDirectory] = submit("again", "sleep 60\n", {"-GRIDRESTARTOK"});
    // Both jobs must be running when the node goes down, since only then does its failure reach
    // them.
    ASSERT_TRUE(eventually([&] { return hasMarker(plainDirectory, "host.") && hasMarker(restartableDirectory, "host."); }));
    // The test runs on the node that it takes down. tr removes the newline, which would otherwise
    // cut the scontrol command in two.
    const std::string node = outputOf("hostname -s | tr -d '\\n'");
    ASSERT_EQ(std::system(("scontrol update nodename=" + node + " state=down reason=zeljixo-test").c_str()), 0);
    // Brings the node back however the test ends, then waits up to 30 seconds for sinfo to stop
    // calling it down, so that the next test finds a node to run on.
    struct Resume {
        std::string node;
        ~Resume() {
            std::system(("scontrol update nodename=" + node + " state=resume 2>/dev/null").c_str());
            eventually([&] { return outputOf("sinfo -h -n " + node + " -o %t").find("down") == std::string::npos; }, 30s);
        }
    } resume{node};

    ASSERT_TRUE(eventually([&] { return scontrolShowJob(plain).find("JobState=NODE_FAIL") != std::string::npos; }));
    // Restarts=1 shows that Slurm put the job back into the queue instead of ending it.
    ASSERT_TRUE(eventually([&] { return scontrolShowJob(restartable).find("Restarts=1") != std::string::npos; }));
    const RunResult status = world.run({"-GRIDGETSTATUS", "ALL"});
    const std::string out = afterGridBanner(status);
    // One failure, two outcomes: the plain job has failed, while the restartable one waits again
    // and is told as submitted, although its first run left a host. marker.
    EXPECT_TRUE(std::regex_search(out, std::regex("  " + plain + " \\(plain\\) has Failed: ")) ) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("  " + restartable + " \\(again\\) is Submitted: "))) << out;
}

}  // namespace
}  // namespace zeljixo::test
