// The results collection: a finished job's directory moves to the results
// directory with a job information file in place of its markers, or the
// retrieval job brings its staged output back first.
#pragma once

#include "qxext/src/qxejixo/job_scan.h"

namespace zeljixo {

// status: the action's status word, which a collected job replaces.
void collectJobResults(JobRequest* request, JobSession* session, QxGridJobSpec* jobSpec,
                       JobInfo* info, bool invalid, StatusCode* status);

// Starts the grid job that brings a staged job's files back.
StatusCode startRetrieveFilesJob(JobSession* session, QxGridJobSpec* jobSpec, const JobInfo* info);

}  // namespace zeljixo
