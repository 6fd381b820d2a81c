// The five actions of the grid job service, as the task routine calls them.
#pragma once

#include "qx/types.h"
#include "qxext/src/request_record.h"

namespace zeljixo {

StatusCode launchJob(JobRequest* request);      // GRIDSUBMITPGM
StatusCode runCmd(JobRequest* request);         // GRIDRUNCMD
StatusCode killJob(JobRequest* request);        // GRIDKILLJOB
StatusCode dispJobInfo(JobRequest* request);    // GRIDGETSTATUS
StatusCode getJobResults(JobRequest* request);  // GRIDGETRESULTS

}  // namespace zeljixo
