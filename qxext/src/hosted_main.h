// The pieces of the hosted main routine (appMain), one concern per file:
// the banner, the usage text, the option loop with its checks, and the task
// routine that the application object runs.
#pragma once

#include "qx/argv.h"
#include "qx/types.h"
#include "qxext/src/request_record.h"

namespace zeljixo {

// The source path on every log line of the front end.
inline constexpr char16_t kFrontEndSourcePath[] = u"qxext/src/zeljixo";

// The logger and the front-end catalog's messages of the hosted main.
inline constexpr char16_t kLoggerName[] = u"App.Grid";
inline constexpr std::int64_t kLoggerNameLength = 8;
inline constexpr char16_t kAppName[] = u"ZELJIXO";
inline constexpr std::int64_t kAppNameLength = 7;

inline constexpr MessageCode kOptionFileUnreadable = qx::frontMessage(8);
inline constexpr MessageCode kNoCommand = qx::frontMessage(11);
inline constexpr MessageCode kSecondCommand = qx::frontMessage(16);
inline constexpr MessageCode kSecondRestartOption = qx::frontMessage(17);
inline constexpr MessageCode kBadStageCommand = qx::frontMessage(18);
inline constexpr MessageCode kStageHostWithoutCommand = qx::frontMessage(19);
inline constexpr MessageCode kBadStageHost = qx::frontMessage(20);
inline constexpr MessageCode kBannerVersion = qx::frontMessage(24);
inline constexpr MessageCode kBannerRights = qx::frontMessage(25);
inline constexpr MessageCode kFirstUsageLine = qx::frontMessage(26);
// The status after the usage text was asked for: it logs nothing and only
// stops the run.
inline constexpr StatusCode kHelpShown = 0x82FFE019;

// The three banner lines at level 4: a blank line, the version with the
// build date, the rights notice.
void logBanner(QxLogger* logger);

// Logs the usage lines of the front-end catalog from the first one to the
// first number the catalog lacks, at level 4; returns the status of the
// lookup that ended the text (never 0).
StatusCode printUsage(RequestRecord* record);

// The parsed options mapped into the record, with their checks, in the
// order of the parse result; 0, or the status of the failure that ended
// the loop (kHelpShown after the usage text).
StatusCode mapOptions(RequestRecord& record, QxArgvSet* arguments);

// True when GRIDSTAGEHOST was taken without a GRIDSTAGECMD; logs 92/19.
bool stageHostLacksCommand(RequestRecord& record);

// The task routine that appMain has the application object run.
StatusCode runTask();

}  // namespace zeljixo
