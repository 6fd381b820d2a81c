// The Slurm provider: a grid server whose jobs go to a Slurm cluster. Each
// grid job is a batch job whose script runs the node runner (zelnode) on a
// node, so that the job directory on the shared file system gets the same
// markers, log, staging and retrieval job as on the local grid. The
// runner's files (the job file with the argument text, mode 0600, its state,
// its log and the node directories of staged jobs) live below "slurm" in the
// user's grid state directory, which the nodes reach under the same path as
// the submitting machine (a home directory that the cluster shares).
//
// The job's ID is Slurm's job ID, its name the grid job's name; its
// workloads pick its partitions (slurm_job_request.h), the grid server's
// <sbatchOptions> and the job's options set the rest (slurm_options.h), and
// a restart request makes it requeueable. States come from the controller:
// one request loads the user's jobs for a whole action (slurm_job_snapshot.h).
// A job the controller no longer holds (ended jobs leave it after MinJobAge)
// is unknown, quietly, so that the job's markers decide.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/grid/grid_definition.h"
#include "runtime/grid/local_provider.h"
#include "runtime/grid/provider_session.h"
#include "runtime/grid/slurm_client.h"
#include "runtime/grid/slurm_job_snapshot.h"

namespace qxgrid {

// The state directory of the runner's files for Slurm jobs, below the
// user's grid state directory.
std::string slurmStateRoot(const std::string& stateRoot);

// A Slurm job ID as the grid shows it, read back; nothing when the text is
// not one.
std::optional<std::uint32_t> slurmJobIdOf(std::string_view text);

// What the controller's record says, as the grid reports it.
JobState gridStateOf(const SlurmJobRecord& record);

class SlurmSession final : public ProviderSession {
public:
    // files: the runner's state directory and path on the nodes, the
    // session's codeset and the termination grace.
    SlurmSession(LocalGrid files, const GridServer& server, std::shared_ptr<SlurmClient> client,
                 std::uint32_t userId);

    bool restartSupported() const override { return server_.restartSupported; }
    ProviderFailure submit(const SubmitRequest& request, std::string& jobId) override;
    // The job's state. kGridJobUnknown (never recorded) for a job the
    // controller does not hold; a failed load is reported once per
    // session, and silent after that.
    ProviderFailure status(const std::string& jobId, JobState& state) override;
    // Cancels the job and waits until none of its processes is left, at most
    // the grace time and the margin. A job that has ended already is left
    // alone; one that Slurm does not know is a failure.
    ProviderFailure terminate(const std::string& jobId) override;

private:
    ProviderFailure waitForTheEnd(std::uint32_t id, const std::string& jobId);
    void forgetNeverStarted(const SlurmJobRecord& record);
    void takeTheRunnersEnd(const SlurmJobRecord& record, JobState& state) const;
    // The job's key in the runner's state directory, from its work directory.
    std::optional<std::string> keyOf(const SlurmJobRecord& record) const;

    LocalGrid files_;
    GridServer server_;
    std::shared_ptr<SlurmClient> client_;
    std::uint32_t userId_;
    SlurmJobSnapshot snapshot_;
    bool loadFailureReported_ = false;
};

}  // namespace qxgrid
