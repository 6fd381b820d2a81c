/*
 * Turns a grid submit into the record that a Slurm client submits: a script with one command,
 * paths in the job's state, this process's environment, the partitions and the scheduler options.
 * describeSlurmJob fills the record with the help of the other functions here and returns an empty
 * text on success. After an error the record is only partly filled and is not fit to submit.
 */
#include "runtime/grid/slurm_job_request.h"

#include <unistd.h>

#include <algorithm>

#include "runtime/grid/state_directory.h"

extern char** environ;

namespace qxgrid {
namespace {

// A word for the shell that stands for exactly the text.
std::string shellQuoted(std::string_view text) {
    // Within single quotes only the quote itself is special, so each one closes the quoting, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::vector<std::string> splitList(std::string_view list) {
    std::vector<std::string> items;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        // Empty items are dropped, so "batch,,long," gives batch and long and still matches a
        // server that has these two.
        if (!item.empty()) items.emplace_back(item);
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return items;
}

// Keeps the order in which the names first appear: gpu, gpu, long becomes "gpu,long".
std::string joinedUnique(const std::vector<std::string>& names) {
    std::vector<std::string> seen;
    std::string out;
    for (const std::string& name : names) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        if (!out.empty()) out += ',';
        out += name;
    }
    return out;
}

}  // namespace

std::string batchScriptFor(const std::string& nodeRunner, const std::string& stateRoot, const std::string& key) {
    return "#!/bin/sh\n"
           "# A grid job: the node runner reads everything else from its job file.\n"
           "exec " + shellQuoted(nodeRunner) + " " + shellQuoted(stateRoot) + " " + shellQuoted(key) + " 4>&-\n";
}

std::string partitionsFor(std::string_view workloadList, const std::vector<std::string>& serverWorkloads) {
    std::vector<std::string> items = splitList(workloadList);
    // The size test must come first, as std::equal would read past the end of a shorter list. With
    // batch and long as the server's own, "batch,long,gpu" leaves gpu, while "long,batch" differs
    // in order and stays whole.
    const bool startsWithServers =
        items.size() >= serverWorkloads.size() && std::equal(serverWorkloads.begin(), serverWorkloads.end(), items.begin());
    if (startsWithServers) items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(serverWorkloads.size()));
    if (!items.empty()) return joinedUnique(items);
    return serverWorkloads.empty() ? std::string() : serverWorkloads.front();
}

std::string outputPathFor(std::string_view path) {
    std::string out;
    for (const char c : path) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
    return entries;
}

std::string describeSlurmJob(const SubmitRequest& request, const LocalGrid& files, const std::string& key,
                             SlurmJobRequest& job) {
    const GridServer& server = *request.server;
    job.name = request.jobName;
    job.script = batchScriptFor(files.nodeRunner, files.stateRoot, key);
    job.workDirectory = jobStateDirectory(files.stateRoot, key);
    job.outputPath = outputPathFor(runnerLogPath(files.stateRoot, key));
    job.environment = currentEnvironment();
    job.requeue = request.restart;
    job.options.partition = partitionsFor(request.workloadList, server.workloads);
    // The grid's options are read before the job's own, into the same options that already hold
    // the partition. An error here returns before the job's are read, and the added words tell the
    // user which of the two sources to correct.
    if (std::string error = readSchedulerOptions(server.sbatchOptions, job.options); !error.empty()) {
        return error + " (in the grid definition's <sbatchOptions>)";
    }
    return readSchedulerOptions(request.jobOptions, job.options);
}

}  // namespace qxgrid
