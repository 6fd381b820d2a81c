// The status action (dispJobInfo) and the results action (getJobResults):
// one job list over the scan, the results action collecting each selected
// job after its line.
#include "qxext/src/qxejixo/job_list.h"

#include <string_view>

#include "qxext/src/qxejixo/grid_service.h"
#include "qxext/src/qxejixo/job_collect.h"
#include "qxext/src/qxejixo/service_log.h"

namespace zeljixo {
namespace {

constexpr double kNoTime = 0.1;

// What stands in a state line in place of the real values when the output
// must not vary from run to run.
constexpr std::u16string_view kGenericJobId = u"XXXX";
constexpr std::u16string_view kGenericJobName = u"XXXXXX";
constexpr std::u16string_view kGenericTime = u"DDMMMYYYY:HH:MM:SS";
constexpr std::u16string_view kGenericHost = u"hostname.zel.local";
static_assert(kGenericHost.size() == 18);
constexpr std::u16string_view kNoValue = u"-";

WideText textOf(std::u16string_view view) {
    return {view.data(), static_cast<std::int64_t>(view.size())};
}

WideText orDash(const WideText& text) { return text.length > 0 ? text : textOf(kNoValue); }

// The seven pairs every state line is formatted with; a line takes as many
// leading pairs as its text has.
void logStateLine(const JobRequest& request, const JobInfo& info, MessageCode line) {
    const bool generic = request.genericOutput != 0;
    const WideText id = generic ? textOf(kGenericJobId) : info.jobId;
    const WideText name = generic ? textOf(kGenericJobName) : info.jobName;
    const WideText submitted = generic ? textOf(kGenericTime) : info.submitText;
    const WideText started = generic ? textOf(kGenericTime) : orDash(info.startText);
    const WideText host = generic ? textOf(kGenericHost) : orDash(info.jobHost);
    const WideText ended = generic ? textOf(kGenericTime) : info.endText;
    const WideText rc = generic ? textOf(u"123") : info.jobRC;
    logGrid(request, kLevelInfo, line, id.length, id.text, name.length, name.text, submitted.length,
            submitted.text, started.length, started.text, host.length, host.text, ended.length,
            ended.text, rc.length, rc.text);
}

void reportJob(JobRequest& request, const JobInfo& info, bool invalid) {
    if (invalid) {
        setJobInfoValues(&request, &info, gridmsg::kStateInvalid);
        logGrid(request, kLevelError, gridmsg::kJobInvalid, info.jobDirPath.length, info.jobDirPath.text);
    } else {
        const StateLine state = chooseStateLine(info);
        setJobInfoValues(&request, &info, state.word);
        logStateLine(request, info, state.line);
    }
    removeJobInfoValues(&request);
}

StatusCode listJobs(JobRequest& request, JobSession& session, QxGridJobSpec& spec, JobInfo& info,
                    bool collect) {
    StatusCode status = openJobList(&session, &info);
    if (status != 0) return status;
    bool anySelected = false;
    while (getNextJobInfo(&session, &info)) {
        if (!selectsJob(request.jobSelector, info)) continue;
        anySelected = true;
        const bool invalid = info.submitTime <= kNoTime;
        reportJob(request, info, invalid);
        if (collect) collectJobResults(&request, &session, &spec, &info, invalid, &status);
    }
    if (!anySelected) reportNothingSelected(request, info, gridmsg::kNoJobs);
    return status;
}

}  // namespace

StatusCode processJobList(JobRequest* request, bool collect) {
    JobSession session{};
    QxGridConnectInfo connectInfo{};
    QxGridJobSpec jobSpec{};
    JobInfo info{};
    StatusCode status = getGridInfoFromMetadata(request, &session, &connectInfo, &jobSpec);
    // Without a grid the markers alone tell the jobs' states; without the
    // file module there is nothing to read them with.
    if (status != gridmsg::kFileModuleMissing) status = listJobs(*request, session, jobSpec, info, collect);
    endJobScan(&session, &info);
    releaseJobSession(&session, nullptr, nullptr);
    return status;
}

StatusCode dispJobInfo(JobRequest* request) {
    logGrid(*request, kLevelDebug, gridmsg::kTraceDispJobInfoEnter);
    const StatusCode status = processJobList(request, false);
    logGrid(*request, kLevelDebug, gridmsg::kTraceDispJobInfoExit, status);
    return status;
}

StatusCode getJobResults(JobRequest* request) {
    logGrid(*request, kLevelDebug, gridmsg::kTraceGetJobResultsEnter);
    const StatusCode status = processJobList(request, true);
    logGrid(*request, kLevelDebug, gridmsg::kTraceGetJobResultsExit, status);
    return status;
}

}  // namespace zeljixo
