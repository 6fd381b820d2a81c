// The scheduler options of a Slurm job, written as sbatch takes them: the
// grid server's <sbatchOptions> first, then the job's own (GRIDJOBOPTS), so
// that the job's win. The text is split into words as a shell splits them,
// without a shell. Each option comes as "--name=value", "--name value",
// "-x value" or "-xvalue":
//
//   -p, --partition=NAMES      the partitions (comma-separated); over the workloads'
//   -t, --time=TIME            the time limit: M, M:S, H:M:S, D-H, D-H:M, D-H:M:S,
//                              or UNLIMITED; seconds are rounded up to a minute
//       --mem=SIZE             memory per node, in megabytes or with K, M, G, T
//       --mem-per-cpu=SIZE     memory per CPU, likewise
//   -c, --cpus-per-task=N
//   -n, --ntasks=N
//   -N, --nodes=N
//   -A, --account=NAME
//   -q, --qos=NAME
//       --reservation=NAME
//   -C, --constraint=FEATURES
//   -w, --nodelist=NODES
//   -x, --exclude=NODES
//   -d, --dependency=LIST
//       --comment=TEXT
//       --exclusive            no other job on the job's nodes
//
// Anything else is refused with its name: the job's name, output, directory,
// environment and requeueing are the grid's to set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxgrid {

// Slurm's "no limit".
inline constexpr std::uint32_t kNoTimeLimit = 0xffffffffu;

struct SchedulerOptions {
    std::string partition;
    std::optional<std::uint32_t> timeLimitMinutes;
    std::optional<std::uint64_t> memoryPerNodeMb;
    std::optional<std::uint64_t> memoryPerCpuMb;
    std::optional<std::uint16_t> cpusPerTask;
    std::optional<std::uint32_t> tasks;
    std::optional<std::uint32_t> nodes;
    std::string account;
    std::string qos;
    std::string reservation;
    std::string constraint;
    std::string nodeList;
    std::string excludedNodes;
    std::string dependency;
    std::string comment;
    bool exclusive = false;
};

// Reads the options of the text into *options, each replacing what an
// earlier one set. The error names the option at fault; empty when all were
// read.
std::string readSchedulerOptions(std::string_view text, SchedulerOptions& options);

// A Slurm time limit in minutes, or nothing when the text is not one.
std::optional<std::uint32_t> timeLimitOf(std::string_view text);
// A size in megabytes (the default unit), or nothing.
std::optional<std::uint64_t> megabytesOf(std::string_view text);

}  // namespace qxgrid
