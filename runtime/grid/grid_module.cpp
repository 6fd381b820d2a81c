// The grid module's table: the records of the grid job service on one side,
// the grid definition and the providers (local, slurm) on the other. Each operation
// checks what it is handed, records the reason of a failure in the call's
// task context and returns its status.
#include "runtime/grid/grid_module.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "qx/cradle.h"
#include "runtime/grid/grid_definition.h"
#include "runtime/grid/local_provider.h"
#include "runtime/grid/state_directory.h"
#include "runtime/kernel/kernel_time.h"
#include "runtime/kernel/utf.h"

namespace qxgrid {
namespace {

// Serves a table of grid operations to a caller that holds opaque handles. The caller asks
// getServerInfo for an application server, passes the connection values of the answer to connect,
// and uses the resulting session to submit, query and terminate jobs. Such a call goes to the
// session's provider object, or to the local grid functions where that object is null. What is
// handed out is kept by address in the module object, so a handle is looked up there before it is
// followed, and what the caller did not free goes with the module.
constexpr std::int64_t kSeverityError = 4;
// Marks connection values that this module wrote ("QXEGRID1").
constexpr std::uint64_t kConnectionTag = 0x3144495247455851ull;

// What getServerInfo hands out; the record's texts point into it.
struct ServerInfoHolding {
    // A copy, because the definition it is found in is read anew for each query and gone when
    // getServerInfo returns. connect takes its server from here.
    ApplicationServer server;
    // These stay where they are once the views are taken: a short string keeps its characters
    // inside itself, so moving the string would leave the caller's pointers behind. Hence the
    // holding lives on the heap and only its unique_ptr moves.
    std::u16string user, password, workloads, name, batchOptions;
};

// The caller's QxGridSession pointer is the address of this object. It has its own copy of the
// server, so that submitJob can still point a request at it after the server info was freed.
struct Session {
    ApplicationServer server;
    std::unique_ptr<ProviderSession> provider;  // null on the local grid
};

// Owns the strings, sessions and host texts that callers hold pointers to. Deleting it ends the
// life of them all, so no handle may be used after the release.
struct GridModuleObject {
    QxGridModule table;  // first, so that the module pointer converts back
    ModuleSetup setup;
    // Keyed by the holding's own address, the value that also travels in connection[1].
    std::unordered_map<const void*, std::unique_ptr<ServerInfoHolding>> serverInfos;
    std::unordered_map<const void*, std::unique_ptr<Session>> sessions;
    // Arrays made by getJobStatus with new[] and not yet given back. The set holds plain pointers,
    // so whoever takes one out must delete it: freeJobStatus one at a time, releaseModule the
    // rest.
    std::unordered_set<const char16_t*> hostTexts;

    // Builds the description of the local grid afresh from the setup for each call; the module
    // keeps no other state about local jobs.
    LocalGrid localGrid() const {
        return {setup.stateRoot, setup.nodeRunner, setup.codeset, setup.terminationGraceMs};
    }
};

// Works only for a table that createGridModule made, since it relies on the table being the
// object's first member.
GridModuleObject* objectOf(QxGridModule* grid) { return reinterpret_cast<GridModuleObject*>(grid); }

// Does nothing without a context or a recorder in it, so callers may record a failure
// unconditionally. The variable arguments must be pointers to NUL-terminated UTF-16 texts, as
// record passes them.
void recordArguments(QxContext* context, StatusCode status, ...) {
    if (!context || !context->recordStatus) return;
    va_list args;
    va_start(args, status);
    // Codes cross widened with their sign.
    context->recordStatus(context, kSeverityError, static_cast<std::int32_t>(status), args);
    va_end(args);
}

// Records the status with its UTF-8 texts as NUL-terminated UTF-16 arguments.
StatusCode record(QxContext* context, StatusCode status, const std::string& first = {},
                  const std::string& second = {}) {
    // Both texts are passed even when empty, so that the recorder finds two valid strings whatever
    // the status. They live until this function returns.
    const std::u16string one = qxrt::utf8ToUtf16(first);
    const std::u16string two = qxrt::utf8ToUtf16(second);
    recordArguments(context, status, one.c_str(), two.c_str());
    return status;
}

// Keeps the provider's own status and texts, so the caller sees the provider's code and not a
// general one.
StatusCode record(QxContext* context, const ProviderFailure& failure) {
    return record(context, failure.status, failure.first, failure.second);
}

StatusCode badRequest(QxContext* context) { return record(context, qx::kGridBadRequest); }

// A null text or a length of zero or less gives an empty string. The test also keeps a negative
// length from turning into a huge size_t.
std::string utf8Of(const char16_t* text, std::int64_t length) {
    if (!text || length <= 0) return {};
    return qxrt::utf16ToUtf8({text, static_cast<std::size_t>(length)});
}
std::string utf8Of(const WideText& text) { return utf8Of(text.text, text.length); }

// The view owns nothing: it is valid while the string lives unchanged at its place.
WideText viewOf(const std::u16string& text) {
    return {text.c_str(), static_cast<std::int64_t>(text.size())};
}

std::string joined(const std::vector<std::string>& words, char separator) {
    std::string out;
    for (const std::string& word : words) {
        // The separator goes in once there is text before it: "normal" and "long" give
        // "normal,long", and an empty list gives an empty string.
        if (!out.empty()) out += separator;
        out += word;
    }
    return out;
}

// Runs an operation, turning a failed allocation into the kernel's status.
template <typename Operation>
StatusCode guarded(QxContext* context, Operation operation) {
    // The callers are reached through a plain function table, so running out of memory has to
    // leave as a status. Other exceptions are not caught here.
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return record(context, qx::kOutOfMemory);
    }
}

// Compares the pointer with the known addresses and does not follow it, so a stale or foreign
// handle gives null, which the callers answer with a bad request.
Session* sessionOf(GridModuleObject* module, QxGridSession* session) {
    const auto found = module->sessions.find(session);
    return found == module->sessions.end() ? nullptr : found->second.get();
}

double kernelTime(double unixTime) {
    // Zero or less stands for a moment that has not come, such as the end of a running job, and
    // stays 0 instead of becoming a date in 1970.
    if (unixTime <= 0) return 0;
    // Splits the seconds into a whole part and nanoseconds: 1.5 becomes 1 and 500000000. The
    // fraction is never negative, as floor rounds down.
    const double whole = std::floor(unixTime);
    return qxrt::kernelTimeFromUnix(static_cast<std::int64_t>(whole),
                                    static_cast<int>((unixTime - whole) * 1e9));
}

std::int32_t stateCode(JobPhase phase) {
    switch (phase) {
    case JobPhase::pending: return kGridJobSubmitted;
    case JobPhase::running: return kGridJobRunning;
    case JobPhase::finished: return kGridJobFinished;
    case JobPhase::failed: return kGridJobFailed;
    }
    // Reached only by a value outside the enumeration; it counts as failed, so that a caller
    // waiting for an end does not wait for ever.
    return kGridJobFailed;
}

// --- the operations ---------------------------------------------------------

void clearServerInfo(QxGridServerInfo* info) {
    // The size is the caller's statement of how large its record is. It has to survive the
    // clearing, or the same record would be refused as too small the next time.
    const std::uint64_t size = info->size;
    *info = QxGridServerInfo{};
    info->size = size;
}

StatusCode getServerInfo(QxGridModule* grid, const char16_t* appServer, std::int64_t appServerLength,
                         QxGridServerInfo* info, QxContext* context) {
    // The size is checked before anything is written, since clearing the record writes the whole
    // structure.
    if (!grid || !info || info->size < sizeof(QxGridServerInfo)) return badRequest(context);
    return guarded(context, [&]() -> StatusCode {
        GridModuleObject* module = objectOf(grid);
        const std::string& path = module->setup.definitionPath;
        const std::string name = utf8Of(appServer, appServerLength);
        // Read again at each query, so a changed definition counts from the next query on, while
        // open sessions keep the server they copied.
        DefinitionReading reading = readGridDefinition(path);
        if (reading.failure == DefinitionReading::Failure::unreadable) {
            return record(context, qx::kGridDefinitionUnreadable, path, reading.reason);
        }
        if (reading.failure == DefinitionReading::Failure::invalid) {
            return record(context, qx::kGridDefinitionInvalid, path, reading.reason);
        }
        const ApplicationServer* server = reading.definition.find(name);
        if (!server) return record(context, qx::kGridServerUnknown, name, path);

        auto holding = std::make_unique<ServerInfoHolding>();
        holding->server = *server;
        const GridServer& gridServer = server->gridServer;
        holding->user = qxrt::utf8ToUtf16(gridServer.user);
        holding->password = qxrt::utf8ToUtf16(gridServer.password);
        holding->workloads = qxrt::utf8ToUtf16(joined(gridServer.workloads, ','));
        holding->name = qxrt::utf8ToUtf16(server->name);
        holding->batchOptions = qxrt::utf8ToUtf16(gridServer.batchOptions);

        // From here on the caller's record is changed; the failures above leave it as it was
        // handed in.
        clearServerInfo(info);
        info->connection[0] = kConnectionTag;
        // The address serves as a key: freeServerInfo and connect look it up in serverInfos before
        // they use it.
        info->connection[1] = reinterpret_cast<std::uintptr_t>(holding.get());
        info->connectionWord = 1;
        info->user = viewOf(holding->user);
        info->password = viewOf(holding->password);
        // The known workloads serve as the job's list and as the names that
        // the program checks a requested workload against.
        info->workloads = viewOf(holding->workloads);
        info->validWorkloads = viewOf(holding->workloads);
        info->serverText = viewOf(holding->name);
        info->batchOptions = viewOf(holding->batchOptions);
        // Taken before the move, after which holding is null.
        const void* key = holding.get();
        module->serverInfos.emplace(key, std::move(holding));
        return 0;
    });
}

StatusCode freeServerInfo(QxGridModule* grid, QxGridServerInfo* info, QxContext* context) {
    if (!grid || !info) return badRequest(context);
    // A record that a failed getServerInfo left zero holds nothing to free.
    if (info->connection[0] != kConnectionTag) return 0;
    GridModuleObject* module = objectOf(grid);
    // Erasing by key destroys the holding and with it the texts the record points to. Zero erased
    // means that this module does not hold such an address, as with a copy of a record that was
    // already freed.
    if (module->serverInfos.erase(reinterpret_cast<const void*>(info->connection[1])) == 0) {
        return badRequest(context);
    }
    // Takes the tag away too, so that freeing the same record twice ends at the tag test with
    // status 0.
    clearServerInfo(info);
    return 0;
}

StatusCode connect(QxGridModule* grid, const QxGridConnectInfo* connectInfo, QxGridSession** session,
                   QxContext* context) {
    // The tag is only a first test that the values come from getServerInfo; the lookup below
    // decides whether the holding still exists.
    if (!grid || !connectInfo || !session || connectInfo->size < sizeof(QxGridConnectInfo) ||
        connectInfo->connection[0] != kConnectionTag) {
        return badRequest(context);
    }
    *session = nullptr;
    return guarded(context, [&]() -> StatusCode {
        GridModuleObject* module = objectOf(grid);
        const auto found = module->serverInfos.find(reinterpret_cast<const void*>(connectInfo->connection[1]));
        if (found == module->serverInfos.end()) return badRequest(context);
        const ApplicationServer& server = found->second->server;
        // Both providers run jobs as the user who submits: the user and the
        // password of the connection are not needed.
        auto opened = std::make_unique<Session>(Session{server, nullptr});
        const std::string& provider = server.gridServer.provider;
        // The provider is chosen here and not in getServerInfo, so a server with an unknown
        // provider can still be described. A local session leaves opened->provider null, and the
        // other operations take that as the sign for the local grid.
        if (provider == kSlurmProvider) {
            std::string reason;
            opened->provider = openSlurmSession(module->localGrid(), server.gridServer, module->setup.openSlurm, &reason);
            if (!opened->provider) return record(context, qx::kGridProviderUnavailable, provider, reason);
        } else if (provider != kLocalProvider) {
            return record(context, qx::kGridProviderUnknown, provider, server.name);
        }
        *session = reinterpret_cast<QxGridSession*>(opened.get());
        // The key is the address the caller received, and the map takes over the session. The
        // object itself does not move.
        module->sessions.emplace(opened.get(), std::move(opened));
        return 0;
    });
}

StatusCode disconnect(QxGridModule* grid, QxGridSession* session, QxContext* context) {
    // Erasing destroys the session together with its provider object; a handle that is not in the
    // map, or was disconnected before, is a bad request.
    if (!grid || objectOf(grid)->sessions.erase(session) == 0) return badRequest(context);
    return 0;
}

StatusCode getCapabilities(QxGridModule* grid, QxGridSession* session, QxGridCapabilities* capabilities,
                           QxContext* context) {
    Session* open = grid ? sessionOf(objectOf(grid), session) : nullptr;
    if (!open || !capabilities) return badRequest(context);
    // The local grid never restarts a job, whatever the definition allows:
    // saying otherwise would drop the program's notice that the restart
    // option goes unused. Slurm requeues a job that asks for it, where the
    // definition allows restarts.
    capabilities->restartSupported = open->provider && open->provider->restartSupported() ? 1 : 0;
    return 0;
}

StatusCode submitJob(QxGridModule* grid, QxGridSession* session, const QxGridJobSpec* spec, char16_t* idBuffer,
                     std::int64_t* idLength, QxContext* context) {
    Session* open = grid ? sessionOf(objectOf(grid), session) : nullptr;
    // *idLength works both ways: it holds the buffer's capacity in UTF-16 units on entry and the
    // length of the ID on return, so it must be positive here.
    if (!open || !spec || spec->specSize < sizeof(QxGridJobSpec) || !idBuffer || !idLength || *idLength <= 0 ||
        !(spec->specFlags & kJobSpecHasArguments) || !spec->argumentText.text || spec->argumentText.length <= 0) {
        return badRequest(context);
    }
    return guarded(context, [&]() -> StatusCode {
        SubmitRequest request;
        request.jobName = utf8Of(spec->specJobName);
        request.argumentText = utf8Of(spec->argumentText);
        request.server = &open->server.gridServer;
        // The provider gets the capacity with the request, so that it can refuse a job whose ID
        // would not fit before the job starts. The copy below relies on that limit and adds no
        // terminating NUL.
        request.idCapacity = static_cast<std::size_t>(*idLength);
        request.workloadList = utf8Of(spec->workloadList);
        request.jobOptions = utf8Of(spec->jobOptions);
        request.restart = (spec->specFlags & kJobSpecRestart) != 0;
        std::string jobId;
        const ProviderFailure failure = open->provider ? open->provider->submit(request, jobId)
                                                    : submitLocalJob(objectOf(grid)->localGrid(), request, jobId);
        if (failure) return record(context, failure);
        // Job IDs are ASCII: one unit per byte.
        std::copy(jobId.begin(), jobId.end(), idBuffer);
        *idLength = static_cast<std::int64_t>(jobId.size());
        return 0;
    });
}

StatusCode terminateJob(QxGridModule* grid, QxGridSession* session, const char16_t* id, std::int64_t idLength,
                        QxContext* context) {
    Session* open = grid ? sessionOf(objectOf(grid), session) : nullptr;
    if (!open || !id || idLength <= 0) return badRequest(context);
    return guarded(context, [&]() -> StatusCode {
        const std::string jobId = utf8Of(id, idLength);
        const ProviderFailure failure =
            open->provider ? open->provider->terminate(jobId) : terminateLocalJob(objectOf(grid)->localGrid(), jobId);
        // Unlike getJobStatus, this records an unknown job too: the user asked for the kill and
        // should learn why it did not happen.
        if (failure) return record(context, failure);
        return 0;
    });
}

StatusCode getJobStatus(QxGridModule* grid, QxGridSession* session, const char16_t* id, std::int64_t idLength,
                        QxGridJobStatus* status, QxContext* context) {
    Session* open = grid ? sessionOf(objectOf(grid), session) : nullptr;
    if (!open || !id || idLength <= 0 || !status) return badRequest(context);
    return guarded(context, [&]() -> StatusCode {
        GridModuleObject* module = objectOf(grid);
        const std::string jobId = utf8Of(id, idLength);
        std::optional<JobState> state;
        if (open->provider) {
            // The session's provider fills a state in place and reports by failure, while the
            // local grid gives back no state for an unknown job. Creating the state first brings
            // both ways to the same test below.
            state.emplace();
            if (ProviderFailure failure = open->provider->status(jobId, *state)) {
                // Returned without a record: the status alone tells the caller, and nothing goes
                // to the program's log.
                if (failure.status == qx::kGridJobUnknown || failure.silent) return failure.status;
                return record(context, failure);
            }
        } else {
            state = localJobState(module->localGrid(), jobId);
        }
        // A job this provider cannot answer for (forgotten, never its own)
        // is no failure to report: the program decides by the job's markers.
        if (!state) return qx::kGridJobUnknown;
        *status = QxGridJobStatus{};
        status->state = stateCode(state->phase);
        status->submitTime = kernelTime(state->submitted);
        status->startTime = kernelTime(state->started);
        status->endTime = kernelTime(state->ended);
        if (!state->host.empty()) {
            const std::u16string host = qxrt::utf8ToUtf16(state->host);
            // One unit more than the text, which make_unique has set to zero, so the host name is
            // also NUL-terminated.
            auto text = std::make_unique<char16_t[]>(host.size() + 1);
            std::copy(host.begin(), host.end(), text.get());
            // Inserted while text still owns the array: if the insertion runs out of memory, the
            // array is freed and the caller's record holds no host. Only then does release hand it
            // out.
            module->hostTexts.insert(text.get());
            status->executionHost = {text.release(), static_cast<std::int64_t>(host.size())};
        }
        return 0;
    });
}

StatusCode freeJobStatus(QxGridModule* grid, QxGridJobStatus* status, QxContext* context) {
    if (!grid || !status) return badRequest(context);
    const char16_t* host = status->executionHost.text;
    // Deletes just what the set still holds, so a text from elsewhere is left alone. The field is
    // cleared in either case, and a second call then finds null.
    if (host && objectOf(grid)->hostTexts.erase(host) != 0) delete[] host;
    status->executionHost = {};
    return 0;
}

void releaseModule(QxModule* module) {
    // The module base is the first member of the table and the table the first of the object, so
    // all three share one address.
    GridModuleObject* object = reinterpret_cast<GridModuleObject*>(module);
    for (const char16_t* host : object->hostTexts) delete[] host;
    delete object;
}

// METAPROFILE as the kernel's argument parser finds it on the command line
// the kernel was booted with; the last one given counts.
std::string metaProfileOf(QxKernel* kernel, QxContext* context) {
    // structSize says how far the kernel's table reaches; parseArguments may be read only if it
    // lies wholly inside.
    if (!kernel || kernel->structSize < offsetof(QxKernel, parseArguments) + sizeof(void*) ||
        !kernel->parseArguments || !kernel->createPool) {
        return {};
    }
    const std::uint64_t options[3] = {0, 0, 0};
    QxPool* pool = kernel->createPool(kernel, options, context, "qxegrid");
    if (!pool) return {};
    std::string path;
    QxArgvSet* set = nullptr;
    if (kernel->parseArguments(kernel, 0, nullptr, nullptr, 0, u"qxegrid", pool, &set) == 0 && set) {
        for (std::int32_t i = 0; i < set->optionCount; ++i) {
            const QxArgvOption* option = set->options[i];
            if (option && option->id == kOptionMetaProfile && option->valueCount > 0 && option->values[0]) {
                // A copy in a string of its own, as the pool is destroyed before the path is
                // returned. Later options overwrite earlier ones.
                path = utf8Of(option->values[0]->text, option->values[0]->length);
            }
        }
    }
    pool->destroy(pool);
    return path;
}

}  // namespace

QxGridModule* createGridModule(ModuleSetup setup) {
    // The braces set the table to zero, so that an entry not assigned below is null. Without
    // memory the caller gets null and no exception.
    auto* module = new (std::nothrow) GridModuleObject{};
    if (!module) return nullptr;
    module->setup = std::move(setup);
    QxGridModule& table = module->table;
    table.base.structSize = sizeof(QxGridModule);
    table.base.release = releaseModule;
    table.getServerInfo = getServerInfo;
    table.freeServerInfo = freeServerInfo;
    table.connect = connect;
    table.disconnect = disconnect;
    table.getCapabilities = getCapabilities;
    table.submitJob = submitJob;
    table.terminateJob = terminateJob;
    table.getJobStatus = getJobStatus;
    table.freeJobStatus = freeJobStatus;
    return &module->table;
}

std::string chooseDefinitionPath(QxKernel* kernel, QxContext* context, const std::string& moduleDirectory) {
    // An empty result covers a kernel without a parser, a failed parse and an option that was not
    // given; each leads to the default file.
    std::string path = metaProfileOf(kernel, context);
    if (!path.empty()) return path;
    return moduleDirectory + "/" + std::string(kDefaultDefinitionFile);
}

}  // namespace qxgrid
