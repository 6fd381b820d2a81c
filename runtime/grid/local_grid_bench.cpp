// The local grid's two speed targets: from submitJob to the job's "host."
// marker (well under 50 ms), and a status query among 10,000 known jobs,
// which reads one job's state and nothing else.
#include <benchmark/benchmark.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "runtime/grid/local_provider.h"
#include "runtime/grid/runner_lock.h"
#include "runtime/grid/state_directory.h"
#include "tests/support/scratch.h"

namespace qxgrid {
namespace {

namespace fs = std::filesystem;
using zeljixo::testsupport::ScratchDirectory;

// Times one job per iteration. Each gets a directory of its own (job0, job1, ...) because the
// marker has the same name for every job on this host: in a shared directory, the marker of an
// earlier job would end the wait at once.
void SubmitUntilHostMarker(benchmark::State& state) {
    ScratchDirectory scratch("qxegrid-bench");
    const LocalGrid grid{(scratch.path() / "state").string(), ZELNODE_PATH};
    GridServer server;
    server.batchCommand = "/bin/sh";
    const std::string marker = "host." + hostName();
    int job = 0;
    for (auto _ : state) {
        const fs::path directory = scratch.path() / ("job" + std::to_string(job++));
        fs::create_directories(directory);
        const SubmitRequest request{"bench", "\"ZELRUNCOMMAND:'true'\",\"ZELBATCHWRKDIR:'" + directory.string() + "'\"",
                                    &server, 64};
        // The clock starts after the directory and the request are made, so only the submission
        // and the wait for the marker count.
        const auto start = std::chrono::steady_clock::now();
        std::string id;
        if (submitLocalJob(grid, request, id)) {
            state.SkipWithError("submit failed");
            break;
        }
        while (!fs::exists(directory / marker)) std::this_thread::sleep_for(std::chrono::microseconds(100));
        // The marker is looked for about every 100 microseconds, so a time can be too long by
        // roughly one such pause, 0.2% of a 50 ms target.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
// UseManualTime makes the library report the times set in the loop instead of its own, which would
// include making the directories. The fixed count keeps it to 50 real jobs.
BENCHMARK(SubmitUntilHostMarker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// 10,000 ended jobs and one running job whose runner holds its lock.
class ManyJobs {
public:
    ManyJobs() : scratch_("qxegrid-bench"), grid_{(scratch_.path() / "state").string(), ZELNODE_PATH} {
        for (int i = 0; i < 10'000; ++i) {
            std::string id;
            claimJobId(grid_.stateRoot, id);
            JobState ended;
            ended.phase = JobPhase::finished;
            ended.submitted = unixTimeNow() - 60;
            ended.ended = unixTimeNow();
            ended.returnCode = 0;
            writeJobState(grid_.stateRoot, id, ended);
            ids_.push_back(id);
        }
        claimJobId(grid_.stateRoot, running_);
        // This process stands in for the runner: no job is started, but the held lock makes the
        // running state believable to a status query.
        lock_ = takeRunnerLock(runnerLockPath(grid_.stateRoot, running_));
        JobState state;
        state.phase = JobPhase::running;
        writeJobState(grid_.stateRoot, running_, state);
    }
    // Closing the descriptor gives up the lock, so it stays open as long as the jobs are queried.
    ~ManyJobs() { close(lock_); }
    const LocalGrid& grid() const { return grid_; }
    const std::vector<std::string>& ids() const { return ids_; }
    const std::string& running() const { return running_; }

private:
    // Must stay declared before grid_, whose initializer takes the state's path from it.
    ScratchDirectory scratch_;
    LocalGrid grid_;
    std::vector<std::string> ids_;
    std::string running_;
    int lock_ = -1;
};

void StatusOfAnEndedJobAmongTenThousand(benchmark::State& state) {
    // Static because the library may call this function several times to settle the iteration
    // count; the jobs are then made once, before the timed loop.
    static const ManyJobs jobs;
    std::size_t next = 0;
    for (auto _ : state) {
        // Goes round all the ended jobs, so that queries 0 to 9,999 each read a different one and
        // query 10,000 starts again at the first.
        benchmark::DoNotOptimize(localJobState(jobs.grid(), jobs.ids()[next++ % jobs.ids().size()]));
    }
}
BENCHMARK(StatusOfAnEndedJobAmongTenThousand)->Unit(benchmark::kMicrosecond);

void StatusOfARunningJobAmongTenThousand(benchmark::State& state) {
    static const ManyJobs jobs;
    for (auto _ : state) benchmark::DoNotOptimize(localJobState(jobs.grid(), jobs.running()));
}
BENCHMARK(StatusOfARunningJobAmongTenThousand)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qxgrid
