// Preparing one grid job before it is submitted: the user and job
// directories under GRIDWORK, the copies of the program and its input
// files, the stage-in list, the log file's path and the job record.
#pragma once

#include "qx/grid.h"
#include "qxext/src/qxejixo/job_session.h"

namespace zeljixo {

// The session is open and connected; the job spec is as the opening left it.
// 0 when the job is ready to be submitted.
StatusCode setupJobInfoForLaunch(JobSession* session, QxGridJobSpec* jobSpec);

}  // namespace zeljixo
