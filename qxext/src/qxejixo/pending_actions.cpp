// Temporary: the scan-based actions.
#include "kernelapi/log_line.h"
#include "qxext/src/qxejixo/grid_service.h"
#include "qxext/src/qxejixo/service_log.h"

namespace zeljixo {

// Logs the status as an error and returns the same status. The other two actions come through here
// too, so they fail alike.
StatusCode killJob(JobRequest* request) {
    logGrid(*request, kLevelError, qx::kServiceUnavailable);
    return qx::kServiceUnavailable;
}
StatusCode dispJobInfo(JobRequest* request) { return killJob(request); }
StatusCode getJobResults(JobRequest* request) { return killJob(request); }

}  // namespace zeljixo
