// Opening and closing the grid job session of one action.
#include "qxext/src/qxejixo/job_session.h"

#include <cstring>
#include <string_view>

#include "kernelapi/kernel_pointer.h"
#include "kernelapi/text.h"
#include "kernelapi/transcoding.h"
#include "qxext/src/qxejixo/service_log.h"

namespace zeljixo {
namespace {

// Opens a grid job session in a fixed order: file module, required options, kernel named values,
// grid module, server information, connection. The first step that returns a nonzero status ends
// the opening and leaves the session holding what was acquired so far, and the release takes that
// apart again. The session, connection and job records share text pointers with the server
// information. The release therefore compares pointers before it frees, and it does so while the
// server information is still filled. Text copied for a request comes from the request's pool, so
// the request must outlive the session.
constexpr StatusCode kFileModuleMissingStatus = gridmsg::kFileModuleMissing;
constexpr StatusCode kGridModuleMissingStatus = gridmsg::kGridModuleMissing;
constexpr StatusCode kAppServerMissingStatus = gridmsg::kAppServerMissing;
constexpr StatusCode kGridWorkMissingStatus = gridmsg::kGridWorkInvalid;

constexpr std::u16string_view kFileModuleName = u"qxioe";
constexpr std::u16string_view kGridModuleName = u"qxegrid";
constexpr std::u16string_view kPluginPathValue = u"OSENV.ZELGRIDPLUGINPATH";
constexpr std::u16string_view kDebugFlagsValue = u"OSENV.ZEL_GRID_DEBUG";
constexpr std::u16string_view kJreOptionsValue = u"QXJNI.JREOPTIONS";
constexpr std::u16string_view kJreOptionsTrace = u"Setting JREOPTIONS to %s";

bool isGiven(const WideText& value) { return value.text != nullptr && value.length > 0; }

// Takes const memory because the text records hold const pointers. The null test lets callers pass
// the result of a copy that was never made.
void freePoolMemory(const JobRequest& request, const void* memory) {
    if (memory != nullptr) request.pool->free(request.pool, const_cast<void*>(memory));
}

// The name length is in UTF-16 units without a terminator, so u"qxioe" is passed as 5. Callers
// cast the result to the module's own type and must test it for null.
QxModule* loadModule(const JobRequest& request, std::u16string_view name) {
    QxKernel* kernel = globalKernel();
    return kernel->loadModule(kernel, name.data(), static_cast<std::int64_t>(name.size()),
                              request.taskContext);
}

// Sets a text option of the grid module as a kernel named value; a failure
// is logged under its own code and ends the opening.
StatusCode setTextOption(const JobRequest& request, std::u16string_view name, const WideText& value) {
    // An option that was not given counts as success and leaves any value the kernel already has
    // under that name untouched.
    if (value.text == nullptr || value.length == 0) return 0;
    QxKernel* kernel = globalKernel();
    // The kernel takes the size in bytes while the text counts units, so a length of 10 is passed
    // as 20. No terminator is included.
    const StatusCode status =
        kernel->setNamedValue(kernel, name.data(), static_cast<std::int64_t>(name.size()),
                              kScopeProcess, kValueText, value.text,
                              value.length * static_cast<std::int64_t>(sizeof(char16_t)), 0, 0);
    if (status != 0) logGrid(request, kLevelError, status);
    return status;
}

// The JRE options go to the kernel in the session encoding. The converted
// bytes are the caller's to free; the kernel keeps its own copy.
StatusCode setJreOptions(const JobRequest& request, char*& converted) {
    const WideText& value = request.jreOptions;
    // Returning here leaves the converted pointer null, so the caller's free does nothing.
    if (value.text == nullptr || value.length == 0) return 0;
    // The trace's "%s" reads up to a terminator, which a parser's text need
    // not have: it gets a terminated copy.
    char16_t* terminated = nullptr;
    // The copy serves the trace alone. If it cannot be made, the pointer stays null, the trace
    // shows an empty text, and the option is still converted and set.
    dupWide(request.pool, value.text, value.length, &terminated);
    logGridText(request, kLevelDebug, kJreOptionsTrace,
                static_cast<const char16_t*>(terminated ? terminated : u""));
    freePoolMemory(request, terminated);

    std::int32_t byteCount = 0;
    // The converted pointer is written through the reference parameter, so the caller can free the
    // bytes whether this step or the next one fails.
    if (const StatusCode status = convertWideToSession({request.pool, request.taskContext},
                                                       value.text, value.length, &converted,
                                                       &byteCount);
        status != 0)
        return status;
    QxKernel* kernel = globalKernel();
    // Unlike the other two options, this one is passed as a pointer value, and its size is already
    // a count of bytes, so it is not multiplied by the unit size.
    const StatusCode status = kernel->setNamedValue(
        kernel, kJreOptionsValue.data(), static_cast<std::int64_t>(kJreOptionsValue.size()),
        kScopeProcess, kValuePointer, converted, converted ? byteCount : 0, 0, 0);
    if (status != 0) logGrid(request, kLevelError, status);
    return status;
}

// Server information bytes 8-95 (but 44-47) and 96-111 go unread into the
// connection record, the workload list and the server text into the job.
void copyServerValues(const QxGridServerInfo& info, QxGridConnectInfo& connect, QxGridJobSpec& spec) {
    // The copy sizes come from the source fields, so the fields of the connection record must be
    // at least as large.
    std::memcpy(connect.connection, info.connection, sizeof info.connection);
    connect.connectionWord = info.connectionWord;
    // This copies pointer and length, not the characters. Both records now refer to the same
    // memory, which the server information owns; the release relies on these pointers staying
    // equal unless a credential was overridden.
    connect.user = info.user;
    connect.password = info.password;
    std::memcpy(connect.connection80, info.connection80, sizeof info.connection80);
    // The same bytes sit at offset 96 in the server information and at offset 104 in the
    // connection record, so the two records cannot be copied as one block.
    std::memcpy(connect.connection104, info.connection96, sizeof info.connection96);
    spec.workloadList = info.workloads;
    spec.serverText = info.serverText;
}

// A requested workload that the definition does not know draws a warning
// and nothing else: the job still asks for it.
void checkWorkload(const JobRequest& request, const QxGridServerInfo& info) {
    const WideText& workload = request.gridWorkload;
    if (workload.text == nullptr) return;
    // The search returns a position, so 0 is a match at the start of the list and only a negative
    // result leads to the warning.
    if (findWide(info.validWorkloads.text, info.validWorkloads.length, workload.text,
                 workload.length) >= 0)
        return;
    logGrid(request, kLevelInfo, gridmsg::kUnknownWorkload, workload.length, workload.text);
}

// A user or password given on the command line replaces the grid server's.
StatusCode overrideCredential(const JobRequest& request, const WideText& given, WideText& target) {
    // Null means the option was not given and the server's value stays. An empty text does
    // override: a target of length 9 becomes length 0 but keeps the server's pointer, so the
    // release still sees it as shared.
    if (given.text == nullptr) return 0;
    target.length = given.length;
    if (given.length == 0) return 0;
    char16_t* copy = nullptr;
    dupWide(request.pool, given.text, given.length, &copy);
    // The target still points at the server's text here, so the release will not free it as a
    // copy. The nonzero status ends the opening before the connection is tried.
    if (copy == nullptr) return qx::kOutOfMemory;
    target.text = copy;
    return 0;
}

StatusCode takeServerInfo(JobRequest& request, JobSession& session, QxGridConnectInfo& connect,
                          QxGridJobSpec& spec) {
    // The server's values must be copied first, because the overrides below write over the user
    // and password that this call puts into the connection record.
    copyServerValues(session.serverInfo, connect, spec);
    checkWorkload(request, session.serverInfo);
    if (overrideCredential(request, request.gridUser, connect.user) != 0) return qx::kOutOfMemory;
    if (overrideCredential(request, request.gridPassword, connect.password) != 0)
        return qx::kOutOfMemory;
    return 0;
}

StatusCode openSession(JobRequest& request, JobSession& session, QxGridConnectInfo& connect,
                       QxGridJobSpec& spec, char*& jreBytes) {
    session.serverInfo.size = sizeof(QxGridServerInfo);
    connect.size = sizeof(QxGridConnectInfo);
    spec.specSize = sizeof(QxGridJobSpec);
    // Set before anything can fail: the release returns at once when the request is null, and
    // would then leave a loaded module unreleased.
    session.request = &request;

    session.fileModule = reinterpret_cast<QxFileModule*>(loadModule(request, kFileModuleName));
    if (session.fileModule == nullptr) {
        flushMessages(request);
        return kFileModuleMissingStatus;
    }
    session.fileCallContext.context = request.taskContext;
    // The required options are tested after the file module is loaded, so a failure here leaves
    // that module for the release to give back.
    if (!isGiven(request.gridAppServer)) {
        logGrid(request, kLevelError, gridmsg::kAppServerMissing);
        return kAppServerMissingStatus;
    }
    if (!isGiven(request.gridWork)) {
        logGrid(request, kLevelError, gridmsg::kGridWorkInvalid);
        return kGridWorkMissingStatus;
    }
    // The named values are set before the grid module is loaded; a failure in one of them means
    // the module is not loaded at all.
    if (const StatusCode status = setTextOption(request, kPluginPathValue, request.gridPluginPath))
        return status;
    if (const StatusCode status = setTextOption(request, kDebugFlagsValue, request.gridDebugFlags))
        return status;
    if (const StatusCode status = setJreOptions(request, jreBytes)) return status;

    session.gridModule = reinterpret_cast<QxGridModule*>(loadModule(request, kGridModuleName));
    if (session.gridModule == nullptr) {
        flushMessages(request);
        return kGridModuleMissingStatus;
    }
    logGrid(request, kLevelDebug, gridmsg::kTraceSessionEnter);

    // Clearing the record also wipes the size stored at the start of this function, so it has to
    // be set again before the query.
    session.serverInfo = QxGridServerInfo{};
    session.serverInfo.size = sizeof(QxGridServerInfo);
    QxGridModule* grid = session.gridModule;
    StatusCode status =
        grid->getServerInfo(grid, request.gridAppServer.text, request.gridAppServer.length,
                            &session.serverInfo, request.taskContext);
    // Flushed before the status is looked at, so messages from the query go out on success and on
    // failure alike.
    flushMessages(request);
    // Runs only after a successful query. Its own failure, such as a credential copy that ran out
    // of memory, replaces the status and so appears in the exit trace.
    if (status == 0) status = takeServerInfo(request, session, connect, spec);
    logGrid(request, kLevelDebug, gridmsg::kTraceSessionExit, status);
    flushMessages(request);
    if (status != 0) return status;

    // The connection comes after the exit trace: a failed connect shows in
    // the status alone, with what the module recorded.
    status = grid->connect(grid, &connect, &session.gridSession, request.taskContext);
    flushMessages(request);
    return status;
}

// Compares addresses, not contents. A user text still equal to the server's pointer is left to
// freeServerInfo, while a command-line copy has its own address and is freed here.
void freeUnlessShared(const JobRequest& request, const WideText& text, const char16_t* shared) {
    if (text.text != nullptr && text.text != shared) freePoolMemory(request, text.text);
}

}  // namespace

void flushMessages(const JobRequest& request) {
    QxLoggingSystem* logging = globalKernel()->loggingSystem;
    logging->flushMessages(logging, request.taskContext, request.loggerName.text,
                           request.loggerName.length);
}

void freePoolText(const JobRequest& request, WideText& text) {
    freePoolMemory(request, text.text);
    // Emptying the record makes a second call find null and free nothing.
    text = WideText{};
}

StatusCode getGridInfoFromMetadata(JobRequest* request, JobSession* session,
                                   QxGridConnectInfo* connectInfo, QxGridJobSpec* jobSpec) {
    // Owned here rather than in openSession, so that one free covers each of its return paths.
    char* jreBytes = nullptr;
    const StatusCode status = openSession(*request, *session, *connectInfo, *jobSpec, jreBytes);
    freePoolMemory(*request, jreBytes);
    return status;
}

void releaseJobSession(JobSession* session, QxGridConnectInfo* connectInfo,
                       QxGridJobSpec* jobSpec) {
    // A zero-filled session that was never opened has no request, and so no pool to free into; the
    // other records are then left as they are.
    if (session == nullptr || session->request == nullptr) return;
    const JobRequest& request = *session->request;
    // A reference to the live record, so the comparisons below must come before freeServerInfo
    // gets it.
    const QxGridServerInfo& info = session->serverInfo;
    if (connectInfo != nullptr) {
        freeUnlessShared(request, connectInfo->user, info.user.text);
        freeUnlessShared(request, connectInfo->password, info.password.text);
        *connectInfo = QxGridConnectInfo{};
    }
    if (jobSpec != nullptr) {
        freeUnlessShared(request, jobSpec->workloadList, info.workloads.text);
        freeUnlessShared(request, jobSpec->serverText, info.serverText.text);
        // These texts have no counterpart in the server information and are freed without
        // comparison, so each must be null or the job record's own pool memory.
        for (const WideText* text : {&jobSpec->specJobName, &jobSpec->argumentText,
                                     &jobSpec->jobOptions, &jobSpec->spareText1,
                                     &jobSpec->spareText2, &jobSpec->spareText3,
                                     &jobSpec->spareText4})
            freePoolMemory(request, text->text);
        *jobSpec = QxGridJobSpec{};
    }
    // Disconnecting and freeing the server information are calls through the module, so its
    // release comes last. Clearing both pointers afterwards keeps a second release from repeating
    // them.
    if (QxGridModule* grid = session->gridModule; grid != nullptr) {
        if (session->gridSession != nullptr)
            grid->disconnect(grid, session->gridSession, request.taskContext);
        // Called whenever the grid module was loaded, even if the query failed; the opening
        // cleared the record and set its size before that query.
        grid->freeServerInfo(grid, &session->serverInfo, request.taskContext);
        grid->base.release(&grid->base);
        session->gridModule = nullptr;
        session->gridSession = nullptr;
    }
    freePoolText(request, session->jobDirectory);
    freePoolText(request, session->jobLogFile);
    if (QxFileModule* files = session->fileModule; files != nullptr) {
        files->base.release(&files->base);
        session->fileModule = nullptr;
    }
}

}  // namespace zeljixo
