/*
 * Checks the text form of a job's state, the replacement of a state file when a system call fails,
 * and the choice of the state root from the environment. The fault cases swap one entry of the
 * system-call table, write over an existing state and expect the old content, the right error and
 * no leftover file. The table and the environment belong to the whole process, so the tests that
 * change them put them back.
 */
#include "runtime/grid/state_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "runtime/grid/state_directory.h"
#include "runtime/grid/test_support.h"

namespace qxgrid {
namespace {

using qxgridtest::contentOf;
using qxgridtest::ScratchDirectory;
using qxgridtest::SystemCallsRestorer;

// The fractions .25 and .5 are exact in binary and fit the six decimals written, so the times
// survive the round trip unchanged.
JobState runningJob() {
    JobState state;
    state.phase = JobPhase::running;
    state.name = "report";
    state.host = "node1";
    state.submitted = 1767225600.25;
    state.started = 1767225601.5;
    return state;
}

TEST(StateFile, RoundTripsEveryField) {
    JobState state = runningJob();
    state.phase = JobPhase::finished;
    state.ended = 1767225602.125;
    state.returnCode = -3;
    const std::optional<JobState> back = parseJobState(formatJobState(state));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->phase, JobPhase::finished);
    EXPECT_EQ(back->name, "report");
    EXPECT_EQ(back->host, "node1");
    EXPECT_DOUBLE_EQ(back->submitted, state.submitted);
    EXPECT_DOUBLE_EQ(back->started, state.started);
    EXPECT_DOUBLE_EQ(back->ended, state.ended);
    EXPECT_EQ(back->returnCode, -3);
}

TEST(StateFile, ALineEndInANameStaysInItsLine) {
    JobState state = runningJob();
    // Were the line end kept, the second half would parse as a state line and turn the running job
    // into a failed one.
    state.name = "two\nstate=failed";
    const std::optional<JobState> back = parseJobState(formatJobState(state));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->phase, JobPhase::running);
    EXPECT_EQ(back->name, "two state=failed");
}

TEST(StateFile, RefusesATextWithoutAKnownState) {
    EXPECT_FALSE(parseJobState(""));
    EXPECT_FALSE(parseJobState("name=x\n"));
    EXPECT_FALSE(parseJobState("state=sleeping\n"));
    EXPECT_TRUE(parseJobState("state=pending\nfuture=1\n"));
}

// A failing system call, chosen per test.
int failingRename(const char*, const char*) {
    errno = EIO;
    return -1;
}
// ENOSPC is not EINTR, so the write loop gives up at the first call rather than retrying.
ssize_t diskFull(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}
int failingFsync(int) {
    errno = EIO;
    return -1;
}

struct InjectedFault {
    const char* label;
    void (*inject)(SystemCalls& calls);
    const char* reason;
};

// Test names and failure lines show the case by its label.
void PrintTo(const InjectedFault& testCase, std::ostream* out) { *out << testCase.label; }

class StateWriteFault : public testing::TestWithParam<InjectedFault> {};

TEST_P(StateWriteFault, LeavesTheOldStateWhole) {
    ScratchDirectory scratch;
    const std::string path = (scratch.path() / "state").string();
    // A FileError converts to true on failure, so false here means the first state was written,
    // with the real calls still in place.
    ASSERT_FALSE(writeFileAtomically(path, formatJobState(runningJob())));
    const std::string before = contentOf(path);

    FileError error;
    {
        // Copies the table before the fault goes in and puts it back at the end of this block,
        // ahead of the checks.
        SystemCallsRestorer restore;
        GetParam().inject(systemCalls());
        JobState ended = runningJob();
        ended.phase = JobPhase::finished;
        ended.returnCode = 0;
        error = writeFileAtomically(path, formatJobState(ended));
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error.path, path);
    EXPECT_EQ(error.reason, GetParam().reason);
    EXPECT_EQ(contentOf(path), before);
    // Nothing is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"state"});
}

// Each fault strikes before a rename has taken effect; the failing fsync is met on the temporary
// file, so the directory sync is never reached.
constexpr InjectedFault kFaults[] = {
    {"FailedRename", [](SystemCalls& calls) { calls.rename = failingRename; }, "Input/output error"},
    {"DiskFull", [](SystemCalls& calls) { calls.write = diskFull; }, "No space left on device"},
    {"FailedSync", [](SystemCalls& calls) { calls.fsync = failingFsync; }, "Input/output error"},
};

INSTANTIATE_TEST_SUITE_P(StateFile, StateWriteFault, testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(StateDirectory, StateRootFollowsTheEnvironment) {
    const char* saved[] = {getenv("ZELJIXO_GRID_STATE"), getenv("XDG_STATE_HOME"), getenv("HOME")};
    // Copies of the texts, since setenv may invalidate what getenv returned; afterwards saved only
    // tells set from unset.
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    setenv("HOME", "/home/zel", 1);
    unsetenv("ZELJIXO_GRID_STATE");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(defaultStateRoot(), "/home/zel/.local/state/zeljixo-grid");
    setenv("XDG_STATE_HOME", "/xdg", 1);
    EXPECT_EQ(defaultStateRoot(), "/xdg/zeljixo-grid");
    setenv("ZELJIXO_GRID_STATE", "/tmp/grid", 1);
    EXPECT_EQ(defaultStateRoot(), "/tmp/grid");
    // A relative root is expected back absolute and without the dot step.
    setenv("ZELJIXO_GRID_STATE", "grid/./state", 1);
    EXPECT_EQ(defaultStateRoot(), (std::filesystem::current_path() / "grid" / "state").string());
    const char* names[] = {"ZELJIXO_GRID_STATE", "XDG_STATE_HOME", "HOME"};
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) setenv(names[i], keep[i].c_str(), 1);
        else unsetenv(names[i]);
    }
}

}  // namespace
}  // namespace qxgrid
