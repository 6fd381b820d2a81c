// The kill action: every selected job that has not ended is terminated,
// then either gets the "time.end" marker or, where its files are staged,
// the retrieval job that brings them back.
#include <string_view>

#include "qxext/src/qxejixo/grid_service.h"
#include "qxext/src/qxejixo/job_collect.h"
#include "qxext/src/qxejixo/job_marker.h"
#include "qxext/src/qxejixo/job_scan.h"
#include "qxext/src/qxejixo/service_log.h"

namespace zeljixo {
namespace {

constexpr std::u16string_view kEndMarker = u"time.end";

// A found job is terminated and marked; false with the status when that fails.
StatusCode terminate(JobRequest& request, JobSession& session, QxGridJobSpec& spec, JobInfo& info) {
    QxGridModule* grid = session.gridModule;
    StatusCode status = grid->terminateJob(grid, session.gridSession, info.jobId.text,
                                           info.jobId.length, request.taskContext);
    flushMessages(request);
    if (status != 0) return status;
    logGrid(request, kLevelInfo, gridmsg::kTerminationRequested, info.jobId.length, info.jobId.text);
    if (request.gridStageCmd.text != nullptr) return startRetrieveFilesJob(&session, &spec, &info);
    // The session lends the scanned job's path for the marker.
    session.jobDirectory = info.jobDirPath;
    status = writeJobInfo(&session, kEndMarker.data(), static_cast<std::int64_t>(kEndMarker.size()));
    session.jobDirectory = WideText{};
    return status;
}

StatusCode killSelected(JobRequest& request, JobSession& session, QxGridJobSpec& spec,
                        JobInfo& info) {
    if (StatusCode status = openJobList(&session, &info)) return status;
    bool anyFound = false;
    while (getNextJobInfo(&session, &info)) {
        if (!selectsJob(request.jobSelector, info)) continue;
        if (info.jobId.length == 0) {
            logGrid(request, kLevelError, gridmsg::kJobInvalid, info.jobDirPath.length,
                    info.jobDirPath.text);
            continue;
        }
        anyFound = true;
        if (info.endTime > 0.0) {
            logGrid(request, kLevelInfo, gridmsg::kAlreadyEnded, info.jobId.length, info.jobId.text);
            continue;
        }
        if (StatusCode status = terminate(request, session, spec, info)) return status;
    }
    if (!anyFound) reportNothingSelected(request, info, gridmsg::kNoRunningJobs);
    return 0;
}

}  // namespace

StatusCode killJob(JobRequest* request) {
    const WideText& selector = request->jobSelector;
    logGrid(*request, kLevelDebug, gridmsg::kTraceKillEnter, selector.length, selector.text);
    JobSession session{};
    QxGridConnectInfo connectInfo{};
    QxGridJobSpec jobSpec{};
    JobInfo info{};
    StatusCode status = getGridInfoFromMetadata(request, &session, &connectInfo, &jobSpec);
    if (status == 0) status = killSelected(*request, session, jobSpec, info);
    endJobScan(&session, &info);
    session.jobDirectory = WideText{};
    releaseJobSession(&session, &connectInfo, &jobSpec);
    logGrid(*request, kLevelDebug, gridmsg::kTraceKillExit, status);
    return status;
}

}  // namespace zeljixo
