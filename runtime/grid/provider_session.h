// A session of a grid provider beside the embedded local grid: the module
// opens one at connect, hands it the job operations of that connection and
// ends it at disconnect. The Slurm provider is the one there is; it is
// POSIX only, and the Windows build gets a stand-in that says so.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/grid/grid_definition.h"
#include "runtime/grid/local_provider.h"

namespace qxgrid {

class SlurmClient;
using SlurmOpener = std::function<std::shared_ptr<SlurmClient>(std::string* reason)>;

class ProviderSession {
public:
    virtual ~ProviderSession() = default;
    virtual bool restartSupported() const = 0;
    virtual ProviderFailure submit(const SubmitRequest& request, std::string& jobId) = 0;
    // kGridJobUnknown (never recorded) for a job the provider does not know;
    // a failure marked silent has been recorded in this session already.
    virtual ProviderFailure status(const std::string& jobId, JobState& state) = 0;
    virtual ProviderFailure terminate(const std::string& jobId) = 0;
};

// A client over the Slurm library (slurm_client.h), or nothing with *reason set.
std::shared_ptr<SlurmClient> openSlurmLibrary(std::string* reason);

// The session for a grid server of the Slurm provider; nothing, with *reason
// set, when the Slurm library cannot be used. files: the user's grid state
// directory, the node runner beside the module, the session's codeset and
// the termination grace.
std::unique_ptr<ProviderSession> openSlurmSession(LocalGrid files, const GridServer& server, const SlurmOpener& open,
                                                  std::string* reason);

}  // namespace qxgrid
