// The node runner zelnode: the grid side of a local job. It marks the job's
// start ("host.<host>") and end ("time.end.<rc>") in the job directory, runs
// the program with the grid server's batch command (or a command job through
// the shell), writes the job log beside the program, keeps the job's state
// file up to date, and does the staging copies and the retrieval job.
//
// Staging on the local grid: there is no remote node, so a stage command
// (scp, rcp, ...) is simulated by a local copy. A staged job runs in a node
// directory of its own in the state directory (nodes/<job directory>): the
// files of the stage-in list are copied there from the job directory first,
// and when the program has ended by itself everything is copied back and
// "zeljixo.stageout.done" marks the job directory. A job that was terminated
// leaves its node directory for the retrieval job ("ZELGETRESULTS:") to
// bring back.
#pragma once

#include <string>
#include <vector>

#include "runtime/grid/argument_text.h"

namespace qxgrid {

struct NodeJob {
    std::string stateRoot;
    std::string jobId;
    JobArguments arguments;
    std::string batchCommand;  // empty: the program runs by itself
    std::vector<std::string> batchArguments;
};

// What the program is started with, in its run directory.
struct ProgramLaunch {
    std::vector<std::string> argv;
    std::string logPath;
};
ProgramLaunch programLaunch(const NodeJob& job, const std::string& runDirectory);

// Runs the job to its end; the result is the runner's own exit status (0
// when it could do its work, whatever the program returned).
int runNodeJob(const NodeJob& job);

// For a runner that could not even read its job: marks it failed.
void markJobFailed(const std::string& stateRoot, const std::string& jobId, const std::string& why);

inline constexpr char kStageInList[] = "zeljixo.stagein.files";
inline constexpr char kStageOutDone[] = "zeljixo.stageout.done";

}  // namespace qxgrid
