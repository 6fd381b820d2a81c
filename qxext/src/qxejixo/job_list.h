// The job list of the status and results actions: one state line per
// selected job, with the job's values in the logging system's value map
// while its line is logged.
#pragma once

#include "qxext/src/qxejixo/job_scan.h"

namespace zeljixo {

// collect: hand every selected job to the results collection after its line.
StatusCode processJobList(JobRequest* request, bool collect);

// Puts the ten values of the job into the value map; the state word's text
// stands under ".JobStatus". Always 0.
StatusCode setJobInfoValues(JobRequest* request, const JobInfo* info, MessageCode stateWord);
void removeJobInfoValues(JobRequest* request);

// The line message and state word of a valid job.
struct StateLine {
    MessageCode line;
    MessageCode word;
};
StateLine chooseStateLine(const JobInfo& info);

}  // namespace zeljixo
