// The Slurm provider is built on POSIX calls and Slurm's POSIX library: on
// Windows a definition that names it gets this reason.
#include "runtime/grid/provider_session.h"

namespace qxgrid {

std::shared_ptr<SlurmClient> openSlurmLibrary(std::string* reason) {
    *reason = "the Slurm provider is not available on Windows";
    return nullptr;
}

std::unique_ptr<ProviderSession> openSlurmSession(LocalGrid, const GridServer&, const SlurmOpener& open,
                                                  std::string* reason) {
    open(reason);
    return nullptr;
}

}  // namespace qxgrid
