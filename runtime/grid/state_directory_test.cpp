// The local grid's state directory: job IDs, the state that a job keeps, the
// settling of a job whose runner has gone, and forgetting ended jobs.
#include "runtime/grid/state_directory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "runtime/grid/forget_ended_jobs.h"
#include "runtime/grid/runner_lock.h"
#include "runtime/grid/settled_state.h"
#include "runtime/grid/test_support.h"

namespace qxgrid {
namespace {

using qxgridtest::ScratchDirectory;
namespace fs = std::filesystem;

TEST(StateDirectory, JobIdsAreShortAsciiFileNames) {
    ScratchDirectory scratch;
    const std::string root = (scratch.path() / "deep" / "state").string();
    std::string id;
    ASSERT_FALSE(claimJobId(root, id));
    EXPECT_TRUE(isLocalJobId(id)) << id;
    EXPECT_LE(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos) << id;
    EXPECT_TRUE(fs::is_directory(jobStateDirectory(root, id)));
    EXPECT_EQ(fs::status(root).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const char* notOurs : {"", "local-1", "../jobs", "local-20260101000000-DEADBEEF", "local-2026010100000x-deadbeef",
                                "local-20260101000000-deadbeef/x"}) {
        EXPECT_FALSE(isLocalJobId(notOurs)) << notOurs;
    }
}

// Several submitters at once (as on machines that share one home directory)
// never get the same ID, and an ID clash is settled by the directory that is
// made first.
TEST(StateDirectory, ConcurrentClaimsGetDistinctIds) {
    ScratchDirectory scratch;
    const std::string root = scratch.path().string();
    constexpr int kSubmitters = 4;
    constexpr int kClaims = 50;
    for (int submitter = 0; submitter < kSubmitters; ++submitter) {
        if (fork() == 0) {
            // Every submitter draws from the same few numbers: clashes are
            // certain (200 claims among 1000 numbers), a run of them is not.
            std::minstd_rand draw(static_cast<unsigned>(getpid()));
            const RandomSource clashing = [&draw] { return static_cast<std::uint32_t>(draw() % 1000); };
            for (int claim = 0; claim < kClaims; ++claim) {
                std::string id;
                if (claimJobId(root, id, clashing)) _exit(1);
            }
            _exit(0);
        }
    }
    for (int submitter = 0; submitter < kSubmitters; ++submitter) {
        int status = 0;
        wait(&status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> ids;
    for (const auto& entry : fs::directory_iterator(root + "/jobs")) ids.insert(entry.path().filename());
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kSubmitters * kClaims));
}

// A state directory with one claimed job.
class ClaimedJob : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(claimJobId(root, id)); }
    static JobState running(double started = 0) {
        JobState state;
        state.phase = JobPhase::running;
        state.started = started;
        return state;
    }
    ScratchDirectory scratch;
    const std::string root = scratch.path().string();
    std::string id;
};

TEST_F(ClaimedJob, IsPendingUntilItsStateIsWritten) {
    const std::optional<JobState> state = readJobState(root, id);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->phase, JobPhase::pending);
    EXPECT_FALSE(readJobState(root, "local-20260101000000-deadbeef"));
    EXPECT_FALSE(readJobState(root, "../jobs"));
    EXPECT_FALSE(readJobState(root, ""));
}

JobState endedAt(double when, JobPhase phase = JobPhase::finished) {
    JobState state;
    state.phase = phase;
    state.submitted = when - 10;
    state.ended = when;
    state.returnCode = 0;
    return state;
}

TEST_F(ClaimedJob, KeepsTheFirstEndItGets) {
    ASSERT_FALSE(updateJobState(root, id, running()));
    ASSERT_FALSE(updateJobState(root, id, endedAt(1000)));
    JobState kept;
    ASSERT_FALSE(updateJobState(root, id, endedAt(2000, JobPhase::failed), &kept));
    EXPECT_EQ(kept.phase, JobPhase::finished);
    ASSERT_FALSE(updateJobState(root, id, running(), &kept));
    EXPECT_EQ(readJobState(root, id)->phase, JobPhase::finished);
    EXPECT_EQ(readJobState(root, id)->ended, 1000);
}

// A job that has not ended is running only while someone holds its lock.
TEST_F(ClaimedJob, WhoseRunnerHasGoneIsSettledAsFailed) {
    ASSERT_FALSE(writeJobState(root, id, running(500)));
    // No lock file yet: the module is still setting the job up.
    EXPECT_EQ(settledJobState(root, id, 900)->phase, JobPhase::running);

    const int lock = takeRunnerLock(runnerLockPath(root, id));
    ASSERT_GE(lock, 0);
    EXPECT_EQ(settledJobState(root, id, 900)->phase, JobPhase::running);
    close(lock);
    const std::optional<JobState> settled = settledJobState(root, id, 900);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->phase, JobPhase::failed);
    EXPECT_EQ(settled->ended, 900);
    EXPECT_EQ(settled->started, 500);
    EXPECT_EQ(readJobState(root, id)->ended, 900) << "recorded, not only reported";
}

TEST(ForgetEndedJobs, ForgetsOnlyJobsThatEndedLongEnoughAgoAndAtMostHourly) {
    ScratchDirectory scratch;
    const std::string root = scratch.path().string();
    const double now = 2'000'000'000;
    const double week = 7 * 24 * 3600.0;
    std::string old, recent, running, abandoned;
    for (std::string* id : {&old, &recent, &running, &abandoned}) ASSERT_FALSE(claimJobId(root, *id));
    ASSERT_FALSE(writeJobState(root, old, endedAt(now - week - 60)));
    ASSERT_FALSE(writeJobState(root, recent, endedAt(now - week + 60, JobPhase::failed)));
    JobState live;
    live.phase = JobPhase::running;
    ASSERT_FALSE(writeJobState(root, running, live));
    ASSERT_FALSE(writeJobState(root, abandoned, live));
    const int lock = takeRunnerLock(runnerLockPath(root, running));
    ASSERT_GE(lock, 0);
    close(takeRunnerLock(runnerLockPath(root, abandoned)));  // its runner has gone

    forgetEndedJobs(root, week, now);
    EXPECT_FALSE(readJobState(root, old));
    EXPECT_FALSE(fs::exists(jobStateDirectory(root, old)));
    EXPECT_EQ(readJobState(root, recent)->phase, JobPhase::failed);
    EXPECT_EQ(readJobState(root, running)->phase, JobPhase::running);
    EXPECT_EQ(readJobState(root, abandoned)->phase, JobPhase::failed);
    EXPECT_EQ(readJobState(root, abandoned)->ended, now);

    // Within the hour nothing is swept again; after it the recent job goes.
    forgetEndedJobs(root, week, now + 600);
    EXPECT_TRUE(readJobState(root, recent));
    forgetEndedJobs(root, week, now + kForgetSweepInterval + 1);
    EXPECT_FALSE(readJobState(root, recent));
    EXPECT_TRUE(readJobState(root, running));
    close(lock);
}

}  // namespace
}  // namespace qxgrid
