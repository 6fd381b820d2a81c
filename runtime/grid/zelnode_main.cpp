// zelnode: the node runner of the local grid, started by the grid module.
//   zelnode <state root> <job ID> <grid argument text> <batch command> [batch argument...]
#include <cstdio>
#include <exception>

#include "runtime/grid/node_runner.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: zelnode <state root> <job ID> <argument text> <batch command> [argument...]\n");
        return 2;
    }
    try {
        qxgrid::NodeJob job;
        job.stateRoot = argv[1];
        job.jobId = argv[2];
        const qxgrid::ArgumentParse parsed = qxgrid::parseArgumentText(argv[3]);
        if (!parsed.arguments) {
            qxgrid::markJobFailed(job.stateRoot, job.jobId, "the grid argument text is not usable: " + parsed.error);
            return 2;
        }
        job.arguments = *parsed.arguments;
        job.batchCommand = argv[4];
        job.batchArguments.assign(argv + 5, argv + argc);
        return qxgrid::runNodeJob(job);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelnode: %s\n", error.what());
        return 3;
    }
}
