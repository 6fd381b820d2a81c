// Submitting a program (launchJob) or a command (runCmd): one flow that
// opens the session, sets the job up, submits it, leaves its "job.id."
// marker, reports it and, with GRIDWAIT, waits for its end.
#include <array>
#include <string_view>

#include "kernelapi/kernel_calls.h"
#include "qxext/src/qxejixo/grid_service.h"
#include "qxext/src/qxejixo/job_marker.h"
#include "qxext/src/qxejixo/job_session.h"
#include "qxext/src/qxejixo/job_setup.h"
#include "qxext/src/qxejixo/service_log.h"

namespace zeljixo {
namespace {

constexpr std::int64_t kIdCapacity = 64;
constexpr std::int64_t kMarkerCapacity = 64;
// The kernel's formatter counts the terminator in its capacity; the buffers
// hold the capacity's characters and the terminator after them.
constexpr std::int64_t kWithTerminator = 1;
constexpr std::int32_t kPollIntervalMs = 5000;
constexpr std::u16string_view kMarkerFormat = u"job.id.%*s";

// What stands in the information lines in place of the real values when
// the output must not vary from run to run.
constexpr std::u16string_view kGenericJobId = u"XXXX";
constexpr std::u16string_view kGenericJobDirectory =
    u"<gridwork>/ZELJIXO-YYYY-MM-DD_HH:MM:SS:mmm_XXXXXX";
constexpr std::u16string_view kGenericLogFile =
    u"<gridwork>/ZELJIXO-YYYY-MM-DD_HH:MM:SS:mmm_XXXXXX/SSSSS.log";

enum class JobKind { program, command };

struct ActionMessages {
    MessageCode enter;
    MessageCode exit;
    MessageCode missing;  // the message and status when the job's value is missing
};

constexpr ActionMessages kProgramMessages{gridmsg::kTraceLaunchEnter, gridmsg::kTraceLaunchExit,
                                          gridmsg::kProgramMissing};
constexpr ActionMessages kCommandMessages{gridmsg::kTraceRunCmdEnter, gridmsg::kTraceRunCmdExit,
                                          gridmsg::kCommandMissing};

// The records one submission keeps on its stack.
struct Submission {
    JobSession session{};
    QxGridConnectInfo connectInfo{};
    QxGridJobSpec jobSpec{};
    std::array<char16_t, kIdCapacity + 1> id{};
    std::int64_t idLength = kIdCapacity;
    std::array<char16_t, kMarkerCapacity + 1> marker{};
    std::int64_t markerLength = kMarkerCapacity;
};

WideText shown(const JobRequest& request, const WideText& real, std::u16string_view generic) {
    if (request.genericOutput == 0) return real;
    return {generic.data(), static_cast<std::int64_t>(generic.size())};
}

// A provider that cannot restart jobs gets the job without the request.
StatusCode settleRestart(JobRequest& request, JobSession& session) {
    if (request.restartMode == kNoRestart) return 0;
    QxGridCapabilities capabilities{};
    QxGridModule* grid = session.gridModule;
    const StatusCode status =
        grid->getCapabilities(grid, session.gridSession, &capabilities, request.taskContext);
    if (status != 0) {
        flushMessages(request);
        return status;
    }
    if (capabilities.restartSupported == 0) {
        request.restartMode = kNoRestart;
        logGrid(request, kLevelInfo, gridmsg::kRestartUnsupported);
    }
    return 0;
}

void reportJob(const JobRequest& request, const Submission& job) {
    const WideText id = shown(request, {job.id.data(), job.idLength}, kGenericJobId);
    const WideText directory = shown(request, job.session.jobDirectory, kGenericJobDirectory);
    const WideText log = shown(request, job.session.jobLogFile, kGenericLogFile);
    logGrid(request, kLevelInfo, gridmsg::kJobIdLine, id.length, id.text);
    logGrid(request, kLevelInfo, gridmsg::kJobDirectoryLine, directory.length, directory.text);
    logGrid(request, kLevelInfo, gridmsg::kJobLogLine, log.length, log.text);
}

// Polls the job's state until it has ended or the query fails; every query
// is followed by the full pause.
void waitForJob(JobSession& session, const char16_t* id, std::int64_t idLength) {
    const JobRequest& request = *session.request;
    QxGridModule* grid = session.gridModule;
    logGrid(request, kLevelInfo, gridmsg::kWaiting);
    for (bool over = false; !over;) {
        QxGridJobStatus status{};
        const StatusCode queried =
            grid->getJobStatus(grid, session.gridSession, id, idLength, &status, request.taskContext);
        over = queried != 0 || status.state == kGridJobFinished || status.state == kGridJobFailed;
        grid->freeJobStatus(grid, &status, request.taskContext);
        waitWithTimeout(nullptr, nullptr, 0, 0, 1, kPollIntervalMs);
    }
    logGrid(request, kLevelInfo, gridmsg::kJobComplete);
}

StatusCode submitAndMark(JobRequest& request, Submission& job, JobKind kind) {
    JobSession& session = job.session;
    if (StatusCode status = getGridInfoFromMetadata(&request, &session, &job.connectInfo, &job.jobSpec))
        return status;
    if (kind == JobKind::program) {
        if (StatusCode status = settleRestart(request, session)) return status;
    }
    if (StatusCode status = setupJobInfoForLaunch(&session, &job.jobSpec)) return status;

    QxGridModule* grid = session.gridModule;
    StatusCode status = grid->submitJob(grid, session.gridSession, &job.jobSpec, job.id.data(),
                                        &job.idLength, request.taskContext);
    flushMessages(request);
    if (status != 0) return status;
    job.id[static_cast<std::size_t>(job.idLength)] = 0;

    status = formatWide(nullptr, kMarkerFormat.data(), static_cast<std::int64_t>(kMarkerFormat.size()),
                        job.marker.data(), kMarkerCapacity + kWithTerminator, &job.markerLength,
                        job.idLength,
                        job.id.data());
    if (status != 0) return status;
    job.marker[static_cast<std::size_t>(job.markerLength)] = 0;
    if ((status = writeJobInfo(&session, job.marker.data(), job.markerLength)) != 0) return status;

    reportJob(request, job);
    if (request.gridWait != 0) waitForJob(session, job.id.data(), job.idLength);
    return 0;
}

StatusCode submitAction(JobRequest& request, JobKind kind) {
    const ActionMessages& messages = kind == JobKind::program ? kProgramMessages : kCommandMessages;
    logGrid(request, kLevelDebug, messages.enter);
    Submission job;
    const WideText& value = kind == JobKind::program ? request.gridSubmitPgm : request.gridRunCmd;
    StatusCode status = 0;
    if (value.text == nullptr || value.length <= 0) {
        logGrid(request, kLevelError, messages.missing);
        status = messages.missing;
    } else {
        status = submitAndMark(request, job, kind);
    }
    releaseJobSession(&job.session, &job.connectInfo, &job.jobSpec);
    logGrid(request, kLevelDebug, messages.exit, status);
    return status;
}

}  // namespace

StatusCode launchJob(JobRequest* request) { return submitAction(*request, JobKind::program); }

StatusCode runCmd(JobRequest* request) { return submitAction(*request, JobKind::command); }

}  // namespace zeljixo
