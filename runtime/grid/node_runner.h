// The node runner zelnode: the grid side of a local job. It marks the job's
// start ("host.<host>") and end ("time.end.<rc>") in the job directory, runs
// the program with the grid server's batch command (or a command job through
// the shell, from a script file), writes the job's log beside the program,
// keeps the job's state up to date, and does the staging copies and the
// retrieval job.
//
// A staged job (ZELSTAGECMD) runs in a node directory of its own below the
// node root (nodes/<ZELJOBDIR> in the state directory): the files of the
// stage-in list go there from the job directory first; once the job has
// ended by itself everything comes back and only then does
// "zeljixo.stageout.done" mark the job directory, and the node directory is
// removed. A job that was terminated leaves its node directory for the
// retrieval job (ZELGETRESULTS), which brings back what is there, marks the
// stage-out when that succeeded, and removes the node directory after that
// only when asked to (ZELFORCECLEAN:1).
#pragma once

#include <string>
#include <vector>

#include "runtime/grid/argument_text.h"
#include "runtime/grid/job_file.h"
#include "runtime/grid/job_supervisor.h"

namespace qxgrid {

struct NodeJob {
    std::string stateRoot;
    std::string jobId;
    JobFile file;
    JobArguments arguments;  // the work directory made absolute
};

// The job's argument text read from its file, its relative paths taken from
// the submitter's directory; nothing, with *error set, when it is unusable.
std::optional<NodeJob> readNodeJob(const std::string& stateRoot, const std::string& jobId, std::string* error);

// The log file's name for the program's file name: its base name (by the file
// module's rule) and ".log"; "runcmd.log" for a command job.
std::string logFileNameFor(const JobArguments& arguments);

// What a program job is started with, in its run directory; nothing, with
// *error set, when its options do not split into words.
std::optional<std::vector<std::string>> programCommand(const NodeJob& job, const std::string& runDirectory,
                                                       std::string* error);

// Runs the job to its end; the result is the runner's own exit status (0
// when it could do its work, whatever the program returned).
int runNodeJob(const NodeJob& job, SignalWatch& signals);

// For a runner that could not even read its job: marks it failed.
void markJobFailed(const std::string& stateRoot, const std::string& jobId, const std::string& why);

}  // namespace qxgrid
