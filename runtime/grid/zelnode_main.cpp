// zelnode: the node runner of the local grid, started by the grid module.
//   zelnode <state root> <job ID>
// Everything else about the job is in its job file in the state directory;
// the lock that tells the provider that the runner lives is handed down or
// taken at the start (runner_lock.h).
#include <cstdio>
#include <exception>

#include "runtime/grid/job_supervisor.h"
#include "runtime/grid/local_files.h"
#include "runtime/grid/node_runner.h"
#include "runtime/grid/runner_lock.h"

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
        const std::vector<std::string> arguments = qxgrid::argumentsOf(argc, argv);
        const std::string& stateRoot = arguments[1];
        const std::string& jobId = arguments[2];
        if (!qxgrid::holdRunnerLock(stateRoot, jobId)) {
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
