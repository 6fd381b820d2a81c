/*
 * Runs one job on its node and records how it went. readNodeJob turns the job file into a NodeJob;
 * runNodeJob then either brings back the files of a staged job or lets JobRun prepare, supervise
 * and close the job. The outcome goes to marker files in the work directory and to the job state
 * under the state root. Where both are written, the marker is tried before the ended state, so a
 * reader that waits for the state does not look for the marker too early.
 */
#include "runtime/grid/node_runner.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "runtime/fileio/file_name.h"
#include "runtime/grid/bounded_file.h"
#include "runtime/grid/forget_ended_jobs.h"
#include "runtime/grid/local_files.h"
#include "runtime/grid/process_identity.h"
#include "runtime/grid/shell_words.h"
#include "runtime/grid/staging.h"
#include "runtime/grid/state_directory.h"

namespace qxgrid {
namespace {

namespace fs = std::filesystem;

// The code a shell gives for a command it cannot find; here it stands for any job whose directory
// or launch could not be prepared.
constexpr int kCannotRun = 127;
constexpr int kTerminatedCode = 128 + 15;  // as the shell reports a SIGTERM

// The runner's own messages about the job go where the user looks: the job's
// log file when it can be written, else the runner's log (its standard
// error, in the job's state directory).
class RunnerNotes {
public:
    // Until this is called, messages go to standard error; JobRun calls it only once the work
    // directory has proved reachable.
    void useLog(std::string path) { logPath_ = std::move(path); }

    void say(const std::string& what) const {
        const std::string line = "zelnode: " + what + "\n";
        // The choice is made anew for each message, so one failed append does not turn later ones
        // away from the log.
        if (!logPath_.empty() && appendToFile(logPath_, line)) return;
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }

private:
    std::string logPath_;
};

// A marker holds one blank and a line end, as every marker file of the job
// directory does; only its name and time carry meaning.
bool writeMarker(const std::string& directory, const std::string& name, const RunnerNotes& notes) {
    const std::string path = directory + "/" + name;
    const bool written = writeMarkerFile(path);
    if (!written) notes.say("cannot write the marker " + path + ": " + lastErrorText());
    return written;
}

// "/home/u" and "run1" give "/home/u/run1". With an unknown directory the path comes back as it
// is, possibly relative, so the caller has to check the result.
std::string absoluteFrom(const std::string& directory, const std::string& path) {
    if (path.empty() || isAbsolutePath(path) || directory.empty()) return path;
    return directory + "/" + path;
}

// A job that a cluster scheduler runs again (requeued after a node failure
// or a preemption) finds the end markers of its earlier run: they would
// tell the scan that the job has ended while it runs.
void removeEarlierEndMarkers(const std::string& jobDirectory, const RunnerNotes& notes) {
    // A directory that cannot be listed holds no marker that the scan could read.
    const std::optional<std::vector<std::string>> names = namesInDirectory(jobDirectory);
    if (!names) return;
    for (const std::string& name : *names) {
        // Only the start is compared because the return code follows it: time.end.0 and
        // time.end.143 both go.
        if (!name.starts_with("time.end")) continue;
        const fs::path path = fileSystemPath(jobDirectory + "/" + name);
        std::error_code error;
        // A marker is a file (or a link); a directory of that name is no marker.
        if (fs::is_directory(fs::symlink_status(path, error))) continue;
        // remove returns false for a file that is already gone, so only a real removal is
        // reported.
        if (fs::remove(path, error)) notes.say("a new run of the job: " + name + " of the earlier one removed");
    }
}

// Errors are dropped: what cannot be removed stays behind and does not change the job's outcome.
void removeTree(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(fileSystemPath(path), ignored);  // removes links, never what they name
}

// Keeps the runner's copy of the job state and hands it over whole at each change. It starts from
// the state the submitter wrote, so that the job's name and submission time survive. It holds
// references only: the job and the notes must outlive it.
class StateKeeper {
public:
    StateKeeper(const NodeJob& job, const RunnerNotes& notes) : job_(job), notes_(notes) {
        if (auto state = readJobState(job.stateRoot, job.jobId)) state_ = *state;
    }
    void start() {
        state_.phase = JobPhase::running;
        state_.host = hostName();
        state_.started = unixTimeNow();
        save();
    }
    // The caller decides the phase; the return code is stored beside it and plays no part in that
    // choice.
    void end(bool finished, int returnCode) {
        state_.phase = finished ? JobPhase::finished : JobPhase::failed;
        state_.ended = unixTimeNow();
        state_.returnCode = returnCode;
        save();
    }

private:
    void save() {
        // A state that cannot be written is reported, but the job goes on.
        if (FileError error = updateJobState(job_.stateRoot, job_.jobId, state_)) {
            notes_.say("cannot write the job state " + error.path + ": " + error.reason);
        }
    }
    const NodeJob& job_;
    const RunnerNotes& notes_;
    JobState state_;
};

// The command of a command job, in a file that the user alone can read, so
// that it shows neither on the shell's command line nor to other users.
std::optional<std::string> writeCommandScript(const NodeJob& job, const RunnerNotes& notes) {
    const std::string path = commandScriptPath(job.stateRoot, job.jobId);
    if (FileError error = writeFileAtomically(path, commandScriptText(job.arguments.command), Durability::replaceOnly)) {
        notes.say("cannot write the command's script " + error.path + ": " + error.reason);
        return std::nullopt;
    }
    return path;
}

// The retrieval job: brings back what a staged job left on its node.
bool retrieveResults(const NodeJob& job, const RunnerNotes& notes) {
    const JobArguments& arguments = job.arguments;
    const std::string node = nodeDirectory(job.stateRoot, arguments.jobDirectory);
    // A missing node directory is no failure: a staged job that copied its results back itself has
    // removed it. The marker is written in that case as well.
    if (isDirectoryPath(node)) {
        const std::string error = Stager(arguments.stageCommand).copyAll(node, arguments.workDirectory);
        if (!error.empty()) {
            notes.say("cannot bring back the files of " + node + ": " + error);
            return false;
        }
    } else {
        notes.say("nothing to bring back: " + node + " does not exist");
    }
    // The flush comes before the marker, so that whoever sees the marker can rely on the copied
    // files; if the flush fails, no marker is written.
    if (!syncFileSystemOf(arguments.workDirectory) || !writeMarker(arguments.workDirectory, kStageOutDone, notes)) {
        return false;
    }
    // Reached only after copy, flush and marker have succeeded, since the node directory may hold
    // the only other copy.
    if (arguments.forceClean) removeTree(node);
    return true;
}

// Carries one job from its first state to its last. The job and the signal watch are held by
// reference and must outlive the run; notes_ is declared before state_, which refers to it.
class JobRun {
public:
    JobRun(const NodeJob& job, SignalWatch& signals) : job_(job), signals_(signals), state_(job, notes_) {}

    // Returns 1 only when the work directory cannot be reached. A job that fails later still gives
    // 0, and its failure shows in the marker and the state.
    int run() {
        const JobArguments& arguments = job_.arguments;
        const std::string& jobDirectory = arguments.workDirectory;
        state_.start();
        // Without the directory there is no place for a log or a marker, so the state alone tells
        // the end.
        if (const std::string why = directoryProblem(jobDirectory); !why.empty()) {
            notes_.say("the work directory " + jobDirectory + " cannot be reached: " + why);
            state_.end(false, kCannotRun);
            return 1;
        }
        notes_.useLog(jobDirectory + "/" + logFileNameFor(arguments));
        removeEarlierEndMarkers(jobDirectory, notes_);
        writeMarker(jobDirectory, "host." + hostName(), notes_);

        // Same call as in retrieveResults, so a retrieval job given the same job directory finds
        // what this run leaves on the node.
        runDirectory_ = arguments.staging() ? nodeDirectory(job_.stateRoot, arguments.jobDirectory) : jobDirectory;
        const std::optional<JobLaunch> launch = prepare();
        JobOutcome outcome;
        // Asked after prepare, because staging in can take long and a request may arrive
        // meanwhile; the program is then not started at all.
        if (signals_.terminationRequested()) {
            outcome = {false, "terminated before the job started", kTerminatedCode, false, true};
        } else if (launch) {
            outcome = superviseJob(*launch, signals_, job_.file.terminationGraceMs);
            if (!outcome.started) notes_.say(outcome.failure);
        } else {
            // prepare has already reported the reason.
            outcome.returnCode = kCannotRun;
        }
        const bool finished = outcome.started && outcome.exited && !outcome.terminated;
        // A terminated job is not staged out: its files stay in the node directory, where a
        // retrieval job can fetch them.
        if (arguments.staging() && launch && !outcome.terminated) stageOut();
        // Written after staging out, so that the results are not still on their way when the end
        // shows. The code is part of the name: a job terminated before its start leaves
        // time.end.143 (128 + 15).
        writeMarker(jobDirectory, "time.end." + std::to_string(outcome.returnCode), notes_);
        state_.end(finished, outcome.returnCode);
        return 0;
    }

private:
    // Gives nothing when a step fails, after that step's reason has gone to the notes. Staging in
    // comes first, since it makes the directory that the job runs in.
    std::optional<JobLaunch> prepare() {
        if (job_.arguments.staging() && !stageIn()) return std::nullopt;
        JobLaunch launch;
        launch.runDirectory = runDirectory_;
        // Without staging, this is the very file that the runner's own notes go to.
        launch.logPath = runDirectory_ + "/" + logFileNameFor(job_.arguments);
        if (!job_.arguments.command.empty()) {
            const std::optional<std::string> script = writeCommandScript(job_, notes_);
            if (!script) return std::nullopt;
            // Running the command is the job, so it goes to the shell.
            launch.argv = shellCommandFor(*script);
            return launch;
        }
        std::string error;
        auto command = programCommand(job_, runDirectory_, &error);
        if (!command) {
            notes_.say(error);
            return std::nullopt;
        }
        launch.argv = std::move(*command);
        return launch;
    }

    bool stageIn() {
        const JobArguments& arguments = job_.arguments;
        std::string error;
        // The list is read before the directory is made, so an unusable list leaves no new
        // directory on the node.
        const auto names = readStageInList(arguments.workDirectory, job_.file.codeset, &error);
        if (!names) {
            notes_.say(error);
            return false;
        }
        if (FileError made = makeDirectories(runDirectory_)) {
            notes_.say("cannot make the node directory " + made.path + ": " + made.reason);
            return false;
        }
        error = Stager(arguments.stageCommand).copyEntries(arguments.workDirectory, runDirectory_, *names);
        if (!error.empty()) notes_.say("cannot stage in: " + error);
        return error.empty();
    }

    // Copy, flush, marker, removal: each step is taken only if the one before it succeeded. A
    // failure at any point leaves the node directory in place for a later retrieval.
    void stageOut() {
        const std::string& jobDirectory = job_.arguments.workDirectory;
        const std::string error = Stager(job_.arguments.stageCommand).copyAll(runDirectory_, jobDirectory);
        if (!error.empty()) {
            notes_.say("cannot stage out: " + error);
            return;
        }
        if (!syncFileSystemOf(jobDirectory)) {
            notes_.say("cannot flush " + jobDirectory + ": " + lastErrorText());
            return;
        }
        if (writeMarker(jobDirectory, kStageOutDone, notes_)) removeTree(runDirectory_);
    }

    const NodeJob& job_;
    SignalWatch& signals_;
    RunnerNotes notes_;
    StateKeeper state_;
    std::string runDirectory_;
};

}  // namespace

// Reads and checks everything a run needs before any state is touched. On failure the result is
// empty and *error holds the reason, so error must not be null.
std::optional<NodeJob> readNodeJob(const std::string& stateRoot, const std::string& jobId, std::string* error) {
    NodeJob job;
    job.stateRoot = stateRoot;
    job.jobId = jobId;
    const BoundedRead read = readRegularFile(jobFilePath(stateRoot, jobId));
    if (!read.content) {
        *error = "cannot read the job file " + jobFilePath(stateRoot, jobId) + ": " + read.error;
        return std::nullopt;
    }
    std::optional<JobFile> file = parseJobFile(*read.content, error);
    if (!file) return std::nullopt;
    job.file = std::move(*file);
    ArgumentParse parsed = parseArgumentText(job.file.argumentText);
    if (!parsed.arguments) {
        *error = "the grid argument text is not usable: " + parsed.error;
        return std::nullopt;
    }
    job.arguments = std::move(*parsed.arguments);
    // The job reads its paths as the submitting command did.
    job.arguments.workDirectory = absoluteFrom(job.file.submitDirectory, job.arguments.workDirectory);
    // Still relative when the submitter's current directory could not be read, as the job file
    // then holds an empty one. Running on would resolve the path against the runner's own
    // directory.
    if (!isAbsolutePath(job.arguments.workDirectory)) {
        *error = "the work directory " + job.arguments.workDirectory + " is relative and the submitter's directory is unknown";
        return std::nullopt;
    }
    return job;
}

// Command jobs share one fixed name; a program "bin/solve" logs to "solve.log".
std::string logFileNameFor(const JobArguments& arguments) {
    if (!arguments.command.empty()) return "runcmd.log";
    return std::string(qxfile::baseNameOf(std::string_view(arguments.program))) + ".log";
}

std::optional<std::vector<std::string>> programCommand(const NodeJob& job, const std::string& runDirectory,
                                                       std::string* error) {
    const ShellWords options = splitShellWords(job.arguments.commandArguments);
    if (!options.words) {
        *error = "the program's options cannot be read: " + options.error;
        return std::nullopt;
    }
    std::vector<std::string> argv;
    // With batch command "launch", batch arguments "-n" and "4", run directory "/work", program
    // "solve" and option "-v", the result is: launch -n 4 /work/solve -v. Without a batch command
    // it starts at /work/solve.
    if (!job.file.batchCommand.empty()) {
        argv.push_back(job.file.batchCommand);
        argv.insert(argv.end(), job.file.batchArguments.begin(), job.file.batchArguments.end());
    }
    argv.push_back(runDirectory + "/" + job.arguments.program);
    argv.insert(argv.end(), options.words->begin(), options.words->end());
    return argv;
}

void markJobFailed(const std::string& stateRoot, const std::string& jobId, const std::string& why) {
    std::fprintf(stderr, "zelnode: %s\n", why.c_str());
    // Starts from the stored state so that the name and times already there are kept; an
    // unreadable state is replaced by a fresh one, so that the failure can still be recorded.
    JobState state = readJobState(stateRoot, jobId).value_or(JobState{});
    state.phase = JobPhase::failed;
    state.ended = unixTimeNow();
    updateJobState(stateRoot, jobId, state);
}

int runNodeJob(const NodeJob& job, SignalWatch& signals) {
    int status = 0;
    if (job.arguments.retrieval) {
        // These notes never get a log path, so a retrieval reports to standard error alone.
        RunnerNotes notes;
        StateKeeper state(job, notes);
        state.start();
        const bool brought = retrieveResults(job, notes);
        // A failed retrieval is told by the failed phase and code 1 in the state; the function
        // itself still returns 0.
        state.end(brought, brought ? 0 : 1);
    } else {
        status = JobRun(job, signals).run();
    }
    // Comes last, after this job's own end has been handed over, and for both kinds of job.
    forgetEndedJobs(job.stateRoot, job.file.forgetAfterSeconds);
    return status;
}

}  // namespace qxgrid
