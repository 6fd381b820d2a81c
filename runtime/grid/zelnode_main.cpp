// zelnode: the node runner of the local grid, started by the grid module.
//   zelnode <state root> <job ID>
// Everything else about the job is in its job file in the state directory;
// the lock that tells the provider that the runner lives comes as
// descriptor 4 (spawn_detached.h).
#include <fcntl.h>

#include <cstdio>
#include <exception>

#include "runtime/grid/job_supervisor.h"
#include "runtime/grid/node_runner.h"
#include "runtime/grid/runner_lock.h"
#include "runtime/grid/spawn_detached.h"
#include "runtime/grid/state_directory.h"

namespace {

// Keeps the handed-down lock from the job's processes; a runner started by
// hand takes the lock itself and leaves a job that has a runner alone.
bool holdTheLock(const std::string& stateRoot, const std::string& jobId) {
    if (fcntl(qxgrid::kHandedDownFd, F_SETFD, FD_CLOEXEC) == 0) return true;
    return qxgrid::takeRunnerLock(qxgrid::runnerLockPath(stateRoot, jobId)) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelnode <state root> <job ID>\n");
        return 2;
    }
    try {
        // Before any child: the signals the runner waits for, and the
        // processes the job leaves behind, come to the runner.
        qxgrid::SignalWatch signals;
        if (!qxgrid::becomeSubreaper()) std::fprintf(stderr, "zelnode: cannot become the job's subreaper\n");
        const std::string stateRoot = argv[1];
        const std::string jobId = argv[2];
        if (!holdTheLock(stateRoot, jobId)) {
            std::fprintf(stderr, "zelnode: job %s has a runner already\n", jobId.c_str());
            return 2;
        }
        std::string error;
        const std::optional<qxgrid::NodeJob> job = qxgrid::readNodeJob(stateRoot, jobId, &error);
        if (!job) {
            qxgrid::markJobFailed(stateRoot, jobId, error);
            return 2;
        }
        return qxgrid::runNodeJob(*job, signals);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelnode: %s\n", error.what());
        return 3;
    }
}
