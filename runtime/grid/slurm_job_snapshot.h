// The jobs of one user as the Slurm controller held them at one moment. A
// status action asks about every job of a directory scan in turn; loading
// them all in one request and answering from that costs one round trip to
// the controller instead of one per job. The snapshot is loaded again when
// a job it has answered for already is asked about once more (the caller is
// waiting for that job to change) or when the session changed the job
// itself (submitted or cancelled it). A load that fails is not tried again
// in the same session: a controller that is down would cost its time-out
// once per job.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "runtime/grid/slurm_client.h"

namespace qxgrid {

class SlurmJobSnapshot {
public:
    struct Lookup {
        const SlurmJobRecord* record = nullptr;  // null: the controller does not hold the job
        SlurmError error;                        // the load failed
    };

    Lookup find(SlurmClient& client, std::uint32_t userId, std::uint32_t jobId);
    // The job has changed through this session: a question about it reloads.
    void markChanged(std::uint32_t jobId);

private:
    bool needsLoad(std::uint32_t jobId) const;

    bool loaded_ = false;
    SlurmError failure_;
    std::unordered_map<std::uint32_t, SlurmJobRecord> jobs_;
    std::unordered_set<std::uint32_t> answered_;
    std::unordered_set<std::uint32_t> changed_;
};

}  // namespace qxgrid
