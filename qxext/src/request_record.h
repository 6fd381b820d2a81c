// The front end's record of one invocation, and the part of it that the grid
// job service receives. The record lives on appMain's stack for the whole run
// and is published to the kernel by its address as ZELJIXO.HANDLE.
//
// A WideText field whose option was not given holds a null pointer and length
// 0; the grid job service tests an option's presence by that pointer alone.
// Option values refer to the parser's texts and are never copied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/kernel.h"
#include "qx/logging.h"
#include "qx/types.h"

namespace zeljixo {

// Values of RequestRecord::action.
enum ActionCode : std::uint32_t {
    kNoAction = 0,
    kSubmitProgram = 1,  // GRIDSUBMITPGM
    kKillJobs = 2,       // GRIDKILLJOB
    kShowStatus = 3,     // GRIDGETSTATUS
    kGetResults = 4,     // GRIDGETRESULTS
    kRunCommand = 5,     // GRIDRUNCMD
};

// Values of JobRequest::restartMode.
enum RestartMode : std::int32_t {
    kNoRestart = 0,
    kRestartOk = 1,       // GRIDRESTARTOK
    kLabelRestartOk = 2,  // GRIDLRESTARTOK
};

struct JobRequest {
    QxPool* pool;             // the run's pool "ZELJIXO pool"
    QxContext* taskContext;   // the kernel's task context
    QxLogger* logger;         // the logger App.Grid
    std::uint8_t genericOutput;  // 1 when the kernel's generic-output option was given
    WideText appName;         // "ZELJIXO"
    WideText loggerName;      // "App.Grid"
    WideText gridAppServer;
    WideText gridWork;
    WideText gridDebugFlags;
    WideText gridPluginPath;
    WideText jreOptions;
    std::int32_t restartMode;  // RestartMode
    WideText gridSubmitPgm;
    WideText gridWorkRem;
    WideText gridUser;
    WideText gridPassword;     // the effective grid password, settled by the task routine
    WideText gridJobOpts;
    WideText gridJobName;
    WideText gridWorkload;
    WideText gridZelOpts;
    WideText gridFilesIn;      // a comma-separated file list
    WideText jobSelector;      // value of GRIDKILLJOB, GRIDGETSTATUS or GRIDGETRESULTS
    WideText gridResultsDir;
    WideText gridRunCmd;
    WideText gridStageCmd;     // lower case: lsrcp, rcp, scp, pscp or smbclient
    WideText gridStageHost;
    std::uint8_t gridForceClean;
    std::uint8_t gridWait;
};
static_assert(offsetof(JobRequest, genericOutput) == 24);
static_assert(offsetof(JobRequest, appName) == 32);
static_assert(offsetof(JobRequest, restartMode) == 144);
static_assert(offsetof(JobRequest, gridSubmitPgm) == 152);
static_assert(offsetof(JobRequest, gridPassword) == 200);
static_assert(offsetof(JobRequest, jobSelector) == 296);
static_assert(offsetof(JobRequest, gridStageHost) == 360);
static_assert(offsetof(JobRequest, gridForceClean) == 376);
static_assert(offsetof(JobRequest, gridWait) == 377);
static_assert(sizeof(JobRequest) == 384);

struct RequestRecord {
    std::uint32_t recordSize;  // sizeof(RequestRecord)
    QxApplication* application;
    WideText metaPassword;        // value of METAPASS as given
    WideText gridPasswordOption;  // value of GRIDPASSWORD as given
    std::uint32_t action;         // ActionCode
    JobRequest jobRequest;
};
static_assert(offsetof(RequestRecord, application) == 8);
static_assert(offsetof(RequestRecord, metaPassword) == 16);
static_assert(offsetof(RequestRecord, gridPasswordOption) == 32);
static_assert(offsetof(RequestRecord, action) == 48);
static_assert(offsetof(RequestRecord, jobRequest) == 56);
static_assert(sizeof(RequestRecord) == 440);

// The name under which the record's address is published, type pointer.
inline constexpr char16_t kRequestHandleName[] = u"ZELJIXO.HANDLE";
inline constexpr std::int64_t kRequestHandleNameLength = 14;

}  // namespace zeljixo
