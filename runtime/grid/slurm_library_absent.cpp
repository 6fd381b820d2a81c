// The Slurm client of a build without Slurm's headers: a definition that
// names the provider gets this reason, and everything else works as before.
#include "runtime/grid/slurm_client.h"

namespace qxgrid {

std::shared_ptr<SlurmClient> openSlurmLibrary(std::string* reason) {
    *reason = "this grid module was built without Slurm's headers and library (libslurm-dev), so it cannot reach a Slurm cluster";
    return nullptr;
}

}  // namespace qxgrid
