// The scan of the current user's job directories under GRIDWORK that the
// kill, status and results actions share: one JobInfo per scan, refilled
// with the next job directory by every step.
#pragma once

#include <cstdint>

#include "qx/fileio.h"
#include "qx/locale.h"
#include "qxext/src/qxejixo/job_session.h"

namespace zeljixo {

struct JobInfo {
    QxDateTimeFormatter* dateTimeFormatter;
    std::int64_t jobNameOffset;  // where the job name starts in a job directory's name
    QxDirListing* userListing;
    double submitTime;  // kernel date-time values; 0.1 or less: none
    double startTime;
    double endTime;
    WideText userDir;     // GRIDWORK, the user name, each followed by a separator
    WideText jobDirPath;  // userDir and the job directory's name
    WideText jobDir;      // the job directory's name
    WideText jobName;
    WideText jobId;       // from the "job.id." marker
    WideText jobHost;     // from the latest "host." marker, or the grid
    WideText submitText;  // the three times as the locale writes them
    WideText startText;
    WideText endText;
    WideText jobRC;       // from the "time.end." marker
    std::int32_t gridState;  // the grid's state of the job, 0 for none
    bool stageInListSeen;
    bool stageOutDone;
};

// Starts a scan. On 0 the JobInfo holds its buffers and, unless there is
// nothing to scan, the open listing of the user directory.
StatusCode openJobList(JobSession* session, JobInfo* info);

// True: the JobInfo describes the next job directory. False: no more.
bool getNextJobInfo(JobSession* session, JobInfo* info);

// Ends a scan for what exists of it, whatever openJobList returned.
void endJobScan(JobSession* session, JobInfo* info);

// Selected by the job selector: "ALL", "_ALL_" or the job's ID, case ignored.
bool selectsAll(const WideText& selector);
bool selectsJob(const WideText& selector, const JobInfo& info);

// What an action says when its selector found no job: whenAll (with the user
// directory) for "ALL" or "_ALL_", else 91/59 with the selector.
void reportNothingSelected(const JobRequest& request, const JobInfo& info, MessageCode whenAll);

}  // namespace zeljixo
