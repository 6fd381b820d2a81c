// What the Slurm provider asks of a Slurm cluster, in records of its own: the
// provider's logic is built and tested without Slurm's headers, and only the
// adapter over the C library (slurm_library.cpp) knows Slurm's structures.
// Tests hand the provider a client of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/grid/provider_session.h"
#include "runtime/grid/slurm_options.h"

namespace qxgrid {

// Why a request failed, as far as the provider acts on it.
enum class SlurmFailure {
    none,
    unknownJob,    // the controller does not know the job (never, or no longer)
    alreadyEnded,  // a signal for a job that has ended
    unreachable,   // no answer from the controller (down, hung, or refusing us)
    refused,       // the controller answered no (a bad partition, an option it rejects...)
};

struct SlurmError {
    SlurmFailure failure = SlurmFailure::none;
    std::string text;  // Slurm's own words
    explicit operator bool() const { return failure != SlurmFailure::none; }
};

// A batch job to submit.
struct SlurmJobRequest {
    std::string name;
    std::string script;         // "#!/bin/sh\n..."
    std::string workDirectory;
    std::string outputPath;     // standard output and error of the script
    std::vector<std::string> environment;  // NAME=value
    bool requeue = false;
    SchedulerOptions options;   // the partition among them
};

// Slurm's base states, and the flags that change what they mean.
enum class SlurmJobPhase {
    pending, running, suspended, completed, cancelled, failed, timeout, nodeFailed, preempted, bootFailed,
    deadline, outOfMemory, unknown,
};

// One job as the controller reports it. Times are Unix seconds, 0 for none.
struct SlurmJobRecord {
    std::uint32_t id = 0;
    SlurmJobPhase phase = SlurmJobPhase::unknown;
    bool requeued = false;     // it ends now to run again (requeue, special exit)
    bool configuring = false;  // its nodes are being readied
    bool completing = false;   // processes of it may still be there
    std::string batchHost;     // where its script runs; empty before it starts
    std::string workDirectory;
    std::int64_t submitTime = 0;
    std::int64_t startTime = 0;  // for a pending job, the expected start
    std::int64_t endTime = 0;    // for a running job, the expected end
};

struct SlurmSubmitted {
    std::uint32_t id = 0;
    SlurmError error;
};

struct SlurmJobs {
    std::vector<SlurmJobRecord> jobs;
    SlurmError error;
};

class SlurmClient {
public:
    virtual ~SlurmClient() = default;
    virtual SlurmSubmitted submit(const SlurmJobRequest& request) = 0;
    // Every job of the user that the controller still holds, in one request.
    virtual SlurmJobs loadUserJobs(std::uint32_t userId) = 0;
    // One job; unknownJob when the controller does not hold it.
    virtual SlurmJobs loadJob(std::uint32_t id) = 0;
    // Cancels the job as scancel does: its processes get SIGTERM, and SIGKILL
    // after the cluster's KillWait.
    virtual SlurmError cancel(std::uint32_t id) = 0;
};

// openSlurmLibrary (provider_session.h) makes the client over the library,
// which is loaded on the first call of the process and kept to its end.

}  // namespace qxgrid
