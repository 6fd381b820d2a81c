// The Slurm client over libslurm, loaded with dlopen on the first use: the
// module links nothing of Slurm, so it loads and runs where Slurm is not
// installed. The library comes in with RTLD_GLOBAL, because the plugins that
// it loads itself (authentication, hashing) look its symbols up globally.
// Each of its functions is looked up by name and a library that lacks one
// is refused with that name; its interface version (the soname's number)
// must be the one of the headers this file was built with, since the
// records below have that version's layout.
#include <dlfcn.h>
#include <unistd.h>

#include <slurm/slurm.h>
#include <slurm/slurm_errno.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/grid/bounded_file.h"
#include "runtime/grid/slurm_client.h"

namespace qxgrid {
namespace {

static_assert(kNoTimeLimit == INFINITE);

// Where libslurm reads its configuration when SLURM_CONF is not set (as
// Debian builds it).
constexpr const char* kDefaultConfiguration = "/etc/slurm/slurm.conf";

struct SlurmFunctions {
    decltype(&::slurm_api_version) apiVersion = nullptr;
    decltype(&::slurm_init) init = nullptr;
    decltype(&::slurm_init_job_desc_msg) initJobDescription = nullptr;
    decltype(&::slurm_submit_batch_job) submitBatchJob = nullptr;
    decltype(&::slurm_free_submit_response_response_msg) freeSubmitResponse = nullptr;
    decltype(&::slurm_load_job_user) loadJobUser = nullptr;
    decltype(&::slurm_load_job) loadJob = nullptr;
    decltype(&::slurm_free_job_info_msg) freeJobInfo = nullptr;
    decltype(&::slurm_kill_job) killJob = nullptr;
    decltype(&::slurm_get_errno) getErrno = nullptr;
    decltype(&::slurm_strerror) errorText = nullptr;
};

template <typename Function>
bool resolve(void* library, const char* name, Function& slot, std::string* missing) {
    slot = reinterpret_cast<Function>(dlsym(library, name));
    if (!slot && missing->empty()) *missing = name;
    return slot != nullptr;
}

// Looks every function up; the name of the first that is missing, else empty.
std::string resolveAll(void* library, SlurmFunctions& f) {
    std::string missing;
    resolve(library, "slurm_api_version", f.apiVersion, &missing);
    resolve(library, "slurm_init", f.init, &missing);
    resolve(library, "slurm_init_job_desc_msg", f.initJobDescription, &missing);
    resolve(library, "slurm_submit_batch_job", f.submitBatchJob, &missing);
    resolve(library, "slurm_free_submit_response_response_msg", f.freeSubmitResponse, &missing);
    resolve(library, "slurm_load_job_user", f.loadJobUser, &missing);
    resolve(library, "slurm_load_job", f.loadJob, &missing);
    resolve(library, "slurm_free_job_info_msg", f.freeJobInfo, &missing);
    resolve(library, "slurm_kill_job", f.killJob, &missing);
    resolve(library, "slurm_get_errno", f.getErrno, &missing);
    resolve(library, "slurm_strerror", f.errorText, &missing);
    return missing;
}


// A configuration that libslurm cannot read can end the process or block it
// for a minute, so it is tested before the library gets to it: a FIFO in its
// place would block the test itself, which reads it as every configuration
// of the runtime is read.
std::string unreadableConfiguration() {
    const char* named = std::getenv("SLURM_CONF");
    const std::string path = named && *named ? named : kDefaultConfiguration;
    const BoundedRead read = readRegularFile(path);
    if (read.content) return {};
    return "the Slurm configuration " + path + " cannot be read: " + read.error;
}

SlurmFailure failureOf(int code) {
    switch (code) {
    case ESLURM_INVALID_JOB_ID: return SlurmFailure::unknownJob;
    case ESLURM_ALREADY_DONE: return SlurmFailure::alreadyEnded;
    case SLURM_COMMUNICATIONS_CONNECTION_ERROR:
    case SLURM_COMMUNICATIONS_SEND_ERROR:
    case SLURM_COMMUNICATIONS_RECEIVE_ERROR:
    case SLURM_COMMUNICATIONS_SHUTDOWN_ERROR:
    case SLURM_PROTOCOL_VERSION_ERROR:
    case SLURM_PROTOCOL_AUTHENTICATION_ERROR:
    case SLURMCTLD_COMMUNICATIONS_CONNECTION_ERROR:
    case SLURMCTLD_COMMUNICATIONS_SEND_ERROR:
    case SLURMCTLD_COMMUNICATIONS_RECEIVE_ERROR:
    case SLURMCTLD_COMMUNICATIONS_SHUTDOWN_ERROR:
    case SLURM_PROTOCOL_SOCKET_IMPL_ZERO_RECV_LENGTH:
    case SLURM_PROTOCOL_SOCKET_IMPL_NEGATIVE_RECV_LENGTH:
    case SLURM_PROTOCOL_SOCKET_IMPL_NOT_ALL_DATA_SENT:
    case ESLURM_PROTOCOL_INCOMPLETE_PACKET:
    case SLURM_PROTOCOL_SOCKET_IMPL_TIMEOUT:
    case SLURM_PROTOCOL_SOCKET_ZERO_BYTES_SENT:
    case ECONNREFUSED:
    case ECONNRESET:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
        return SlurmFailure::unreachable;
    default:
        // The authentication layer's errors: munge is down or refuses us.
        return code >= ESLURM_AUTH_CRED_INVALID && code < ESLURM_AUTH_CRED_INVALID + 100 ? SlurmFailure::unreachable
                                                                                         : SlurmFailure::refused;
    }
}

SlurmJobPhase phaseOf(std::uint32_t state) {
    switch (state & JOB_STATE_BASE) {
    case JOB_PENDING: return SlurmJobPhase::pending;
    case JOB_RUNNING: return SlurmJobPhase::running;
    case JOB_SUSPENDED: return SlurmJobPhase::suspended;
    case JOB_COMPLETE: return SlurmJobPhase::completed;
    case JOB_CANCELLED: return SlurmJobPhase::cancelled;
    case JOB_FAILED: return SlurmJobPhase::failed;
    case JOB_TIMEOUT: return SlurmJobPhase::timeout;
    case JOB_NODE_FAIL: return SlurmJobPhase::nodeFailed;
    case JOB_PREEMPTED: return SlurmJobPhase::preempted;
    case JOB_BOOT_FAIL: return SlurmJobPhase::bootFailed;
    case JOB_DEADLINE: return SlurmJobPhase::deadline;
    case JOB_OOM: return SlurmJobPhase::outOfMemory;
    default: return SlurmJobPhase::unknown;
    }
}

SlurmJobRecord recordOf(const slurm_job_info_t& job) {
    SlurmJobRecord record;
    record.id = job.job_id;
    record.phase = phaseOf(job.job_state);
    record.requeued = (job.job_state & (JOB_REQUEUE | JOB_REQUEUE_HOLD | JOB_SPECIAL_EXIT | JOB_REQUEUE_FED)) != 0;
    record.configuring = (job.job_state & JOB_CONFIGURING) != 0;
    record.completing = (job.job_state & JOB_COMPLETING) != 0;
    record.batchHost = job.batch_host ? job.batch_host : "";
    record.workDirectory = job.work_dir ? job.work_dir : "";
    record.submitTime = job.submit_time;
    record.startTime = job.start_time;
    record.endTime = job.end_time;
    return record;
}

// Text fields of the request, as the C record wants them; null for an empty
// text, which leaves Slurm's default.
char* textOrNull(const std::string& text) { return text.empty() ? nullptr : const_cast<char*>(text.c_str()); }

void describeOptions(const SchedulerOptions& options, job_desc_msg_t& d) {
    d.partition = textOrNull(options.partition);
    if (options.timeLimitMinutes) d.time_limit = *options.timeLimitMinutes;
    if (options.memoryPerNodeMb) d.pn_min_memory = *options.memoryPerNodeMb;
    if (options.memoryPerCpuMb) d.pn_min_memory = *options.memoryPerCpuMb | MEM_PER_CPU;
    if (options.cpusPerTask) d.cpus_per_task = *options.cpusPerTask;
    if (options.tasks) d.num_tasks = *options.tasks;
    if (options.nodes) d.min_nodes = *options.nodes;
    d.account = textOrNull(options.account);
    d.qos = textOrNull(options.qos);
    d.reservation = textOrNull(options.reservation);
    d.features = textOrNull(options.constraint);
    d.req_nodes = textOrNull(options.nodeList);
    d.exc_nodes = textOrNull(options.excludedNodes);
    d.dependency = textOrNull(options.dependency);
    d.comment = textOrNull(options.comment);
    if (options.exclusive) d.shared = JOB_SHARED_NONE;
}

class LibraryClient final : public SlurmClient {
public:
    explicit LibraryClient(const SlurmFunctions& functions) : f_(functions) {}

    SlurmSubmitted submit(const SlurmJobRequest& request) override {
        job_desc_msg_t d;
        f_.initJobDescription(&d);
        d.name = const_cast<char*>(request.name.c_str());
        d.script = const_cast<char*>(request.script.c_str());
        d.work_dir = const_cast<char*>(request.workDirectory.c_str());
        d.std_out = const_cast<char*>(request.outputPath.c_str());
        d.std_err = const_cast<char*>(request.outputPath.c_str());
        std::vector<char*> environment;
        for (const std::string& entry : request.environment) environment.push_back(const_cast<char*>(entry.c_str()));
        // Slurm refuses a batch job without any environment.
        static char fallback[] = "ZELJIXO_GRID=slurm";
        if (environment.empty()) environment.push_back(fallback);
        d.environment = environment.data();
        d.env_size = static_cast<std::uint32_t>(environment.size());
        d.requeue = request.requeue ? 1 : 0;
        d.user_id = getuid();
        d.group_id = getgid();
        describeOptions(request.options, d);
        submit_response_msg_t* response = nullptr;
        SlurmSubmitted submitted;
        if (f_.submitBatchJob(&d, &response) != 0 || !response) {
            submitted.error = lastError();
        } else {
            submitted.id = response->job_id;
        }
        if (response) f_.freeSubmitResponse(response);
        return submitted;
    }

    SlurmJobs loadUserJobs(std::uint32_t userId) override {
        job_info_msg_t* message = nullptr;
        const int rc = f_.loadJobUser(&message, userId, SHOW_ALL);
        return collect(rc, message);
    }

    SlurmJobs loadJob(std::uint32_t id) override {
        job_info_msg_t* message = nullptr;
        const int rc = f_.loadJob(&message, id, SHOW_ALL);
        return collect(rc, message);
    }

    SlurmError cancel(std::uint32_t id) override {
        // SIGKILL asks for a cancel, which the nodes carry out as TERM, then
        // KILL after KillWait; flags 0 reach the whole job.
        if (f_.killJob(id, SIGKILL, 0) == 0) return {};
        return lastError();
    }

private:
    SlurmError lastError() const {
        const int code = f_.getErrno();
        const char* text = f_.errorText(code);
        return {failureOf(code), text && *text ? text : "Slurm error " + std::to_string(code)};
    }

    SlurmJobs collect(int rc, job_info_msg_t* message) const {
        SlurmJobs loaded;
        if (rc != 0 || !message) {
            loaded.error = lastError();
        } else {
            loaded.jobs.reserve(message->record_count);
            for (std::uint32_t i = 0; i < message->record_count; ++i) loaded.jobs.push_back(recordOf(message->job_array[i]));
        }
        if (message) f_.freeJobInfo(message);
        return loaded;
    }

    SlurmFunctions f_;
};

struct Opening {
    std::shared_ptr<SlurmClient> client;
    std::string reason;
};

Opening openOnce() {
    void* library = dlopen(ZELJIXO_SLURM_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        const char* why = dlerror();
        return {nullptr, std::string("the Slurm library cannot be loaded: ") + (why ? why : ZELJIXO_SLURM_LIBRARY)};
    }
    // The library stays for the process: its plugins and the handlers it
    // sets up do not survive an unload.
    SlurmFunctions functions;
    if (const std::string missing = resolveAll(library, functions); !missing.empty()) {
        return {nullptr, std::string("the Slurm library ") + ZELJIXO_SLURM_LIBRARY + " lacks the function " + missing};
    }
    if (const long version = SLURM_VERSION_MAJOR(functions.apiVersion()); version != ZELJIXO_SLURM_API) {
        return {nullptr, "the Slurm library has interface version " + std::to_string(version) +
                             ", the grid module was built for " + std::to_string(ZELJIXO_SLURM_API)};
    }
    if (std::string why = unreadableConfiguration(); !why.empty()) return {nullptr, why};
    functions.init(nullptr);
    return {std::make_shared<LibraryClient>(functions), {}};
}

}  // namespace

std::shared_ptr<SlurmClient> openSlurmLibrary(std::string* reason) {
    // Opened once per process; a configuration that was unreadable may be
    // there on a later try, before the library has been initialised.
    static std::mutex guard;
    static Opening opened;
    const std::lock_guard lock(guard);
    if (!opened.client) opened = openOnce();
    if (!opened.client) *reason = opened.reason;
    return opened.client;
}

}  // namespace qxgrid
