// The program's main routine under the runtime kernel: the cradle calls it
// once with the application object and the parse result of the command line.
#include "qxext/src/app_main.h"

#include <array>

#include "kernelapi/kernel_calls.h"
#include "kernelapi/kernel_pointer.h"
#include "qxext/src/hosted_main.h"
#include "qxext/src/logging_config.h"

namespace zeljixo {
namespace {

constexpr std::int32_t kSeverityError = 4;
constexpr char kPoolName[] = "ZELJIXO pool";
// A run that stopped at GRIDSTAGEHOST without GRIDSTAGECMD has no status of
// its own; it fails under the code of its message.
constexpr StatusCode kStageHostAloneStatus = 0x82FFE013;

void startRecord(RequestRecord& record, QxApplication* application, QxKernel* kernel) {
    record = RequestRecord{};
    record.recordSize = sizeof(RequestRecord);
    record.application = application;
    record.action = kNoAction;
    record.jobRequest.taskContext = kernel->taskContext;
    record.jobRequest.appName = {kAppName, kAppNameLength};
    record.jobRequest.loggerName = {kLoggerName, kLoggerNameLength};
}

StatusCode publishRecord(QxKernel* kernel, RequestRecord& record) {
    return kernel->setNamedValue(kernel, kRequestHandleName, kRequestHandleNameLength,
                                 kScopeRequest, kValuePointer, &record, sizeof(RequestRecord*), 0, 0);
}

// Information lines must show unless a configuration already chose a level;
// the field is written directly, not through setLevel.
QxLogger* getAppLogger(QxKernel* kernel) {
    QxLoggingSystem* logging = kernel->loggingSystem;
    QxLogger* logger = logging ? logging->getLogger(logging, kLoggerName, kLoggerNameLength) : nullptr;
    if (logger && logger->ownLevel == 0) logger->ownLevel = kLevelInfo;
    return logger;
}

QxPool* createRunPool(QxKernel* kernel, QxContext* taskContext) {
    const std::array<std::uint64_t, 3> options{};
    return kernel->createPool(kernel, options.data(), taskContext, kPoolName);
}

void runTaskRoutine(QxApplication* application) {
    static constexpr QxTaskRoutine kRoutines[] = {runTask};
    TaskDesc task{};
    task.routines = kRoutines;
    application->startTask(application, &task);
}

// What the run leaves for the cradle to report. appMain itself returns 0 on
// every path; a run that ended on an option or validation error must still
// not look successful to the shell, so its status goes into the application
// object's run status, from which the cradle makes the process fail (exit
// status 4, with no start-up text). The usage text asked for with -help is
// not a failure and leaves nothing. A task that ran has already left its own
// status there through startTask.
void leaveRunStatus(QxApplication* application, StatusCode status, bool stageHostAlone) {
    StatusCode failure = 0;
    if (status != 0 && status != kHelpShown) {
        failure = status;
    } else if (stageHostAlone) {
        failure = kStageHostAloneStatus;
    }
    if (failure != 0 && application) application->runStatus = failure;
}

}  // namespace

int appMain(QxApplication* application, QxArgvSet* arguments) {
    QxKernel* kernel = globalKernel();
    if (!kernel) return 0;

    // The record lives here for the whole run: the task runs inside startTask.
    RequestRecord record;
    startRecord(record, application, kernel);
    JobRequest& job = record.jobRequest;

    // A run that cannot even begin is a failed run too.
    if (const StatusCode status = publishRecord(kernel, record); status != 0) {
        reportStatus(job.taskContext, kSeverityError, status);
        leaveRunStatus(application, status, false);
        return 0;
    }
    job.logger = getAppLogger(kernel);
    if (!job.logger) {
        leaveRunStatus(application, qx::kMissingObject, false);
        return 0;
    }
    job.pool = createRunPool(kernel, job.taskContext);
    if (!job.pool) {
        leaveRunStatus(application, qx::kOutOfMemory, false);
        return 0;
    }

    // The source and its routine table stay in place until appMain returns.
    LoggingConfigSource configSource = builtInLoggingConfigSource();
    QxLoggingSystem* logging = kernel->loggingSystem;
    if (logging->isConfigured(logging) == 0) logging->configure(logging, &configSource);

    logBanner(job.logger);

    const StatusCode status = mapOptions(record, arguments);
    // Made whatever the status: a stage host is of no use without a stage command.
    const bool stageHostAlone = stageHostLacksCommand(record);
    if (!stageHostAlone && status == 0) runTaskRoutine(application);

    leaveRunStatus(application, status, stageHostAlone);
    job.pool->destroy(job.pool);
    return 0;
}

}  // namespace zeljixo
