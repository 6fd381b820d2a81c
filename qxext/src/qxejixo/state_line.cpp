// Which state line a job gets: the grid's state where it has one it names,
// else what the markers' times say.
#include "qxext/src/qxejixo/job_list.h"
#include "qxext/src/qxejixo/service_log.h"

namespace zeljixo {
namespace {

// The return code counts as known when its text is not empty; a code of "0" still selects the Rc
// line.
StateLine finished(const JobInfo& info) {
    return {info.jobRC.length > 0 ? gridmsg::kLineFinishedRc : gridmsg::kLineFinished,
            gridmsg::kStateFinished};
}

// Tests the latest time first, because a job that ended normally has a start time too. A time of 0
// means that the step has no record.
StateLine failed(const JobInfo& info) {
    if (info.endTime > 0.0)
        return {info.jobRC.length > 0 ? gridmsg::kLineFailedEndedRc : gridmsg::kLineFailedEnded,
                gridmsg::kStateFailed};
    if (info.startTime > 0.0) return {gridmsg::kLineFailedStarted, gridmsg::kStateFailed};
    return {gridmsg::kLineFailedSubmitted, gridmsg::kStateFailed};
}

// Uses the same order for a job without a usable grid state, but cannot report a failure.
StateLine byMarkers(const JobInfo& info) {
    if (info.endTime > 0.0) return finished(info);
    if (info.startTime > 0.0) return {gridmsg::kLineRunning, gridmsg::kStateRunning};
    return {gridmsg::kLineSubmitted, gridmsg::kStateSubmitted};
}

}  // namespace

// The grid's state decides over the markers: a job it calls running gets that line even if an end
// time is set.
StateLine chooseStateLine(const JobInfo& info) {
    switch (info.gridState) {
        case kGridJobSubmitted: return {gridmsg::kLineSubmitted, gridmsg::kStateSubmitted};
        case kGridJobRunning: return {gridmsg::kLineRunning, gridmsg::kStateRunning};
        case kGridJobFinished: return finished(info);
        case kGridJobFailed: return failed(info);
        default: return byMarkers(info);
    }
}

}  // namespace zeljixo
