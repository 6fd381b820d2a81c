/*
 * Runs a task's first routine and leaves its status both in the return value and in runStatus,
 * where it stays until another task or the main routine overwrites it.
 */
#include "runtime/cradle/application.h"

namespace qxcradle {

Application::Application(QxKernel* kernel)
    : api_{sizeof(QxApplication), &Application::startTaskThunk, kernel, 0} {}

StatusCode Application::startTaskThunk(QxApplication* application, const TaskDesc* task) {
    // Without an application there is no runStatus to write, so the failure is only returned.
    if (!application) return qx::kMissingObject;
    if (!task || !task->routines || !task->routines[0]) {
        application->runStatus = qx::kMissingObject;
        return qx::kMissingObject;
    }
    const StatusCode status = task->routines[0]();
    application->runStatus = status;
    return status;
}

}  // namespace qxcradle
