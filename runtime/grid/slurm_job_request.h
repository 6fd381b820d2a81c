// The Slurm side of a grid job: the batch job that runs the node runner on
// a node. The script names only paths (the runner, its state directory and
// the job's key there); the argument text stays in the job file, mode 0600,
// so that neither the process list nor the controller's copy of the script
// shows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/grid/local_provider.h"
#include "runtime/grid/slurm_client.h"

namespace qxgrid {

// Runs the node runner in place of the shell. Descriptor 4 is closed for it,
// so that the runner takes its lock itself instead of taking whatever the
// node's daemon left open there for the one a local submit hands down.
std::string batchScriptFor(const std::string& nodeRunner, const std::string& stateRoot, const std::string& key);

// The partitions for the job: its workload list holds the grid server's own
// workloads first (the names it offers), then any the user asked for. The
// ones asked for name the partitions; without one, the server's first
// workload does; without any, the cluster's default partition serves (empty).
std::string partitionsFor(std::string_view workloadList, const std::vector<std::string>& serverWorkloads);

// The path as Slurm's output name, in which '%' starts a pattern.
std::string outputPathFor(std::string_view path);

// This process's environment, which a job gets as sbatch hands it on.
std::vector<std::string> currentEnvironment();

// The request for the grid job whose files are under the key; the error
// names what in the scheduler options could not be read (empty when none).
std::string describeSlurmJob(const SubmitRequest& request, const LocalGrid& files, const std::string& key,
                             SlurmJobRequest& job);

}  // namespace qxgrid
