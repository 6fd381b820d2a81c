#include "runtime/grid/local_provider.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "qx/grid.h"
#include "runtime/grid/bounded_file.h"
#include "runtime/grid/job_file.h"
#include "runtime/grid/process_identity.h"
#include "runtime/grid/local_files.h"
#include "runtime/grid/runner_launch.h"
#include "runtime/grid/settled_state.h"
#include "runtime/grid/state_directory.h"

namespace qxgrid {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ProviderFailure stateFailure(const FileError& error) {
    return {qx::kGridStateUnwritable, error.path, error.reason};
}

std::string currentDirectory() {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    if (error) return {};
    const std::u8string utf8 = directory.u8string();
    return {utf8.begin(), utf8.end()};
}

JobFile jobFileFor(const LocalGrid& grid, const SubmitRequest& request) {
    JobFile job;
    job.argumentText = request.argumentText;
    job.batchCommand = request.server->batchCommand;
    job.batchArguments = request.server->batchArguments;
    job.codeset = grid.codeset;
    job.submitDirectory = currentDirectory();
    job.terminationGraceMs = grid.terminationGraceMs;
    job.forgetAfterSeconds = request.server->forgetAfterSeconds;
    return job;
}

// Marks a job that never got going as failed, so that no status query waits
// for it; should that fail too, the free lock tells the same.
void markNeverStarted(const LocalGrid& grid, const std::string& jobId, JobState state) {
    state.phase = JobPhase::failed;
    state.ended = unixTimeNow();
    updateJobState(grid.stateRoot, jobId, state);
}

// Waits until the job has ended (its runner writes the end only when no
// process of the job is left) or its runner has gone.
bool waitForTheEnd(const LocalGrid& grid, const std::string& jobId, std::chrono::milliseconds limit) {
    auto pause = 2ms;
    for (const auto deadline = Clock::now() + limit;; pause = std::min(pause * 2, 50ms)) {
        const std::optional<JobState> state = settledJobState(grid.stateRoot, jobId);
        if (!state || hasEnded(state->phase)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
    }
}

// The grace time the job's runner was given.
int graceOf(const LocalGrid& grid, const std::string& jobId) {
    const BoundedRead read = readRegularFile(jobFilePath(grid.stateRoot, jobId));
    std::string ignored;
    const auto file = read.content ? parseJobFile(*read.content, &ignored) : std::nullopt;
    return file ? file->terminationGraceMs : grid.terminationGraceMs;
}

}  // namespace

std::string stillThereAfter(std::chrono::milliseconds waited) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(waited.count()) / 1000.0);
    return "processes of the job are still there " + std::string(seconds) + " seconds after the request";
}

void forgetClaim(const LocalGrid& grid, const std::string& jobId) {
    std::error_code ignored;
    std::filesystem::remove_all(fileSystemPath(jobStateDirectory(grid.stateRoot, jobId)), ignored);
}

ProviderFailure writeJobFiles(const LocalGrid& grid, const SubmitRequest& request, const std::string& jobId,
                              JobState& state) {
    if (FileError error = writeFileAtomically(jobFilePath(grid.stateRoot, jobId),
                                              formatJobFile(jobFileFor(grid, request)), Durability::replaceOnly)) {
        forgetClaim(grid, jobId);
        return stateFailure(error);
    }
    state = JobState{};
    state.name = request.jobName;
    state.submitted = unixTimeNow();
    if (FileError error = writeJobState(grid.stateRoot, jobId, state)) {
        forgetClaim(grid, jobId);
        return stateFailure(error);
    }
    return {};
}

ProviderFailure submitLocalJob(const LocalGrid& grid, const SubmitRequest& request, std::string& jobId) {
    std::string claimed;
    if (FileError error = claimJobId(grid.stateRoot, claimed)) return stateFailure(error);
    if (claimed.size() > request.idCapacity) {
        forgetClaim(grid, claimed);
        return {qx::kGridIdTooLong, claimed, {}};
    }
    RunnerLaunch launch(grid, claimed);
    if (const FileError& error = launch.prepared()) {
        const FileError failure = error;
        forgetClaim(grid, claimed);
        return stateFailure(failure);
    }
    JobState state;
    if (ProviderFailure failure = writeJobFiles(grid, request, claimed, state)) return failure;

    const RunnerLaunch::Started runner = launch.start();
    if (runner.process <= 0) {
        markNeverStarted(grid, claimed, state);
        return {qx::kGridSubmitFailed, request.jobName, grid.nodeRunner + ": " + runner.error};
    }
    // A runner that has ended already (a job that could not start) has
    // written its end, or its free lock tells it: it needs no identity.
    if (const std::optional<ProcessIdentity> identity = identityOf(runner.process)) {
        if (FileError error = writeRunnerIdentity(grid.stateRoot, claimed, *identity)) {
            // A job that could never be terminated must not run: the runner
            // ends what it may have started.
            askRunnerToEnd(*identity);
            markNeverStarted(grid, claimed, state);
            return stateFailure(error);
        }
    }
    jobId = claimed;
    return {};
}

std::optional<JobState> localJobState(const LocalGrid& grid, const std::string& jobId) {
    return settledJobState(grid.stateRoot, jobId);
}

ProviderFailure terminateLocalJob(const LocalGrid& grid, const std::string& jobId) {
    const std::optional<JobState> state = settledJobState(grid.stateRoot, jobId);
    if (!state) return {qx::kGridJobUnknown, jobId, {}};
    if (hasEnded(state->phase)) return {};
    const std::optional<ProcessIdentity> runner = readRunnerIdentity(grid.stateRoot, jobId);
    if (!runner) return {qx::kGridTerminateFailed, jobId, "the job's runner is not recorded"};
    if (runner->host != hostName()) {
        return {qx::kGridTerminateFailed, jobId, "the job runs on " + runner->host + "; terminate it there"};
    }
    // The pid names the runner only while its boot and start time match;
    // nothing is signalled on a guess.
    if (!isStillRunning(*runner)) {
        const std::optional<JobState> now = settledJobState(grid.stateRoot, jobId);
        if (!now || hasEnded(now->phase)) return {};  // it has ended meanwhile
        return {qx::kGridTerminateFailed, jobId,
                "the job's runner is not the process recorded for it (pid " + std::to_string(runner->pid) + ")"};
    }
    if (const std::string why = askRunnerToEnd(*runner); !why.empty()) {
        return {qx::kGridTerminateFailed, jobId, why};
    }
    const auto limit = std::chrono::milliseconds(graceOf(grid, jobId) + kTerminationMarginMs);
    if (!waitForTheEnd(grid, jobId, limit)) {
        return {qx::kGridTerminateFailed, jobId, stillThereAfter(limit)};
    }
    return {};
}

}  // namespace qxgrid
