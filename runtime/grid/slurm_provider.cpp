#include "runtime/grid/slurm_provider.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "qx/grid.h"
#include "runtime/grid/key_value_text.h"
#include "runtime/grid/slurm_job_request.h"
#include "runtime/grid/state_directory.h"

namespace qxgrid {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kProviderName = "Slurm";

bool holdsNoProcess(const SlurmJobRecord& record) {
    return hasEnded(gridStateOf(record).phase) && !record.completing;
}

JobPhase phaseOf(const SlurmJobRecord& record) {
    // A job that is requeued ends only to wait for its next run.
    if (record.requeued || record.configuring) return JobPhase::pending;
    switch (record.phase) {
    case SlurmJobPhase::pending: return JobPhase::pending;
    case SlurmJobPhase::running:
    case SlurmJobPhase::suspended: return JobPhase::running;
    case SlurmJobPhase::completed: return JobPhase::finished;
    case SlurmJobPhase::cancelled:
    case SlurmJobPhase::failed:
    case SlurmJobPhase::timeout:
    case SlurmJobPhase::nodeFailed:
    case SlurmJobPhase::preempted:
    case SlurmJobPhase::bootFailed:
    case SlurmJobPhase::deadline:
    case SlurmJobPhase::outOfMemory: return JobPhase::failed;
    case SlurmJobPhase::unknown: break;
    }
    // A state newer than this module: running once it has a host.
    return record.batchHost.empty() ? JobPhase::pending : JobPhase::running;
}

}  // namespace

std::string slurmStateRoot(const std::string& stateRoot) { return stateRoot + "/slurm"; }

std::optional<std::uint32_t> slurmJobIdOf(std::string_view text) {
    if (text.empty() || text.size() > 10 || text.front() == '0') return std::nullopt;
    const std::optional<std::uint64_t> id = numberOf<std::uint64_t>(text);
    // Slurm's largest job ID lies below its NO_VAL (0xfffffffe).
    if (!id || *id >= 0xfffffffeu) return std::nullopt;
    return static_cast<std::uint32_t>(*id);
}

JobState gridStateOf(const SlurmJobRecord& record) {
    JobState state;
    state.phase = phaseOf(record);
    state.submitted = static_cast<double>(record.submitTime);
    // A pending job's start and a running one's end are only expected.
    const bool started = state.phase != JobPhase::pending && !record.batchHost.empty() && record.startTime > 0;
    if (started) {
        state.started = static_cast<double>(record.startTime);
        state.host = record.batchHost;
    }
    if (hasEnded(state.phase) && record.endTime > 0) state.ended = static_cast<double>(record.endTime);
    return state;
}

SlurmSession::SlurmSession(LocalGrid files, const GridServer& server, std::shared_ptr<SlurmClient> client,
                           std::uint32_t userId)
    : files_(std::move(files)), server_(server), client_(std::move(client)), userId_(userId) {}

ProviderFailure SlurmSession::submit(const SubmitRequest& request, std::string& jobId) {
    std::string key;
    if (FileError error = claimJobId(files_.stateRoot, key)) return {qx::kGridStateUnwritable, error.path, error.reason};
    JobState first;
    if (ProviderFailure failure = writeJobFiles(files_, request, key, first)) return failure;
    SlurmJobRequest job;
    if (const std::string error = describeSlurmJob(request, files_, key, job); !error.empty()) {
        forgetClaim(files_, key);
        return {qx::kGridSubmitFailed, request.jobName, error};
    }
    const SlurmSubmitted submitted = client_->submit(job);
    if (submitted.error) {
        // A submit that timed out may still create its job later: without
        // its files that job ends at once without running anything.
        forgetClaim(files_, key);
        return {qx::kGridSubmitFailed, request.jobName, submitted.error.text};
    }
    const std::string id = std::to_string(submitted.id);
    if (id.size() > request.idCapacity) {
        // Cancelled before it starts, the job never gets a runner to end its
        // state: its files would pass for a pending job's for ever.
        client_->cancel(submitted.id);
        forgetClaim(files_, key);
        return {qx::kGridIdTooLong, id, {}};
    }
    snapshot_.markChanged(submitted.id);
    jobId = id;
    return {};
}

ProviderFailure SlurmSession::status(const std::string& jobId, JobState& state) {
    const std::optional<std::uint32_t> id = slurmJobIdOf(jobId);
    if (!id) return {qx::kGridJobUnknown, jobId, {}};
    const SlurmJobSnapshot::Lookup found = snapshot_.find(*client_, userId_, *id);
    if (found.error) {
        ProviderFailure failure{qx::kGridSchedulerUnreachable, kProviderName, found.error.text};
        failure.silent = loadFailureReported_;
        loadFailureReported_ = true;
        return failure;
    }
    if (!found.record) return {qx::kGridJobUnknown, jobId, {}};
    state = gridStateOf(*found.record);
    if (state.phase == JobPhase::running) takeTheRunnersEnd(*found.record, state);
    return {};
}

// The runner writes the job's end markers and then its state before it
// exits, and the controller learns of the exit a moment later: in between,
// the runner's state tells the end that the markers already show.
void SlurmSession::takeTheRunnersEnd(const SlurmJobRecord& record, JobState& state) const {
    const std::optional<std::string> key = keyOf(record);
    if (!key) return;
    const std::optional<JobState> runner = readJobState(files_.stateRoot, *key);
    if (!runner || !hasEnded(runner->phase) || runner->ended < state.started) return;
    state.phase = runner->phase;
    state.ended = runner->ended;
}

std::optional<std::string> SlurmSession::keyOf(const SlurmJobRecord& record) const {
    const std::filesystem::path directory(record.workDirectory);
    const std::string key = directory.filename().string();
    if (!isLocalJobId(key) || directory.string() != jobStateDirectory(files_.stateRoot, key)) return std::nullopt;
    return key;
}

ProviderFailure SlurmSession::terminate(const std::string& jobId) {
    const std::optional<std::uint32_t> id = slurmJobIdOf(jobId);
    if (!id) return {qx::kGridJobUnknown, jobId, {}};
    const SlurmError error = client_->cancel(*id);
    snapshot_.markChanged(*id);
    switch (error.failure) {
    case SlurmFailure::none: return waitForTheEnd(*id, jobId);
    case SlurmFailure::alreadyEnded: return {};
    // scancel says nothing for a job the controller does not know; the
    // grid reports it, since the job was never cancelled.
    case SlurmFailure::unknownJob: return {qx::kGridJobUnknown, jobId, {}};
    case SlurmFailure::unreachable:
    case SlurmFailure::refused: break;
    }
    return {qx::kGridTerminateFailed, jobId, error.text};
}

ProviderFailure SlurmSession::waitForTheEnd(std::uint32_t id, const std::string& jobId) {
    const auto limit = std::chrono::milliseconds(files_.terminationGraceMs + kTerminationMarginMs);
    auto pause = 5ms;
    for (const auto deadline = Clock::now() + limit;; pause = std::min(pause * 2, 200ms)) {
        const SlurmJobs loaded = client_->loadJob(id);
        if (loaded.error.failure == SlurmFailure::unknownJob) return {};  // purged: nothing of it is left
        if (loaded.error) return {qx::kGridTerminateFailed, jobId, "its end cannot be seen: " + loaded.error.text};
        if (loaded.jobs.empty() || holdsNoProcess(loaded.jobs.front())) {
            if (!loaded.jobs.empty()) forgetNeverStarted(loaded.jobs.front());
            return {};
        }
        if (Clock::now() >= deadline) {
            return {qx::kGridTerminateFailed, jobId, stillThereAfter(limit)};
        }
        std::this_thread::sleep_for(pause);
    }
}

// A job cancelled before it started never gets a runner to end its state,
// which would keep its files for ever: they go now.
void SlurmSession::forgetNeverStarted(const SlurmJobRecord& record) {
    if (!record.batchHost.empty()) return;
    if (const std::optional<std::string> key = keyOf(record)) forgetClaim(files_, *key);
}

std::unique_ptr<ProviderSession> openSlurmSession(LocalGrid files, const GridServer& server, const SlurmOpener& open,
                                                  std::string* reason) {
    std::shared_ptr<SlurmClient> client = open(reason);
    if (!client) return nullptr;
    files.stateRoot = slurmStateRoot(files.stateRoot);
    if (!server.nodeRunner.empty()) files.nodeRunner = server.nodeRunner;
    return std::make_unique<SlurmSession>(std::move(files), server, std::move(client), getuid());
}

}  // namespace qxgrid
