// The task routine, for now without the grid actions: it finds the run's
// record by its published name and reports a run that chose no action, or an
// action that this build cannot carry out yet.
#include "kernelapi/kernel_pointer.h"
#include "kernelapi/log_line.h"
#include "qxext/src/hosted_main.h"

namespace zeljixo {
namespace {

constexpr StatusCode kNoCommandStatus = 0x82FFE00B;

StatusCode fetchRequestRecord(RequestRecord** record) {
    QxKernel* kernel = globalKernel();
    if (!kernel) return qx::kMissingObject;
    std::int64_t size = sizeof *record;
    return kernel->getNamedValue(kernel, kRequestHandleName, kRequestHandleNameLength,
                                 kValuePointer, record, &size);
}

}  // namespace

StatusCode runTask() {
    RequestRecord* record = nullptr;
    if (const StatusCode status = fetchRequestRecord(&record); status != 0) return status;
    if (record->action == kNoAction) {
        logCode(record->jobRequest.logger, kLevelError, kFrontEndSourcePath, kNoCommand);
        return kNoCommandStatus;
    }
    // The grid actions come with the grid job service; until then a chosen
    // action must not pass for done.
    logCode(record->jobRequest.logger, kLevelError, kFrontEndSourcePath, qx::kServiceUnavailable);
    return qx::kServiceUnavailable;
}

}  // namespace zeljixo
