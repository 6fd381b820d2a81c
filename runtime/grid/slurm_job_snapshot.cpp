/*
 * Answers job lookups from one load of all the user's jobs, so that a round over many jobs costs
 * one request. Asking for the same job again, or marking it changed, makes the next lookup of it
 * load anew.
 */
#include "runtime/grid/slurm_job_snapshot.h"

namespace qxgrid {

bool SlurmJobSnapshot::needsLoad(std::uint32_t jobId) const {
    return !loaded_ || answered_.contains(jobId) || changed_.contains(jobId);
}

SlurmJobSnapshot::Lookup SlurmJobSnapshot::find(SlurmClient& client, std::uint32_t userId, std::uint32_t jobId) {
    // A failed load is remembered: later lookups return its error without another request.
    if (failure_) return {nullptr, failure_};
    if (needsLoad(jobId)) {
        SlurmJobs loaded = client.loadUserJobs(userId);
        if (loaded.error) {
            failure_ = loaded.error;
            return {nullptr, failure_};
        }
        jobs_.clear();
        for (SlurmJobRecord& job : loaded.jobs) jobs_.emplace(job.id, std::move(job));
        answered_.clear();
        changed_.clear();
        loaded_ = true;
    }
    answered_.insert(jobId);
    const auto found = jobs_.find(jobId);
    // The pointer leads into the table, which a later lookup may clear and refill, so use it
    // before the next one. Null without an error means that the load did not list the job.
    return {found == jobs_.end() ? nullptr : &found->second, {}};
}

void SlurmJobSnapshot::markChanged(std::uint32_t jobId) { changed_.insert(jobId); }

}  // namespace qxgrid
