// One run of the hosted main routine.
#pragma once

#include "qx/cradle.h"

namespace qxcradle {

// The name under which the cradle is known while a run is on.
inline constexpr char16_t kCradleHandleName[] = u"QXCRADLE.HANDLE";

// Parses the argument vector (the given one, else the parameters') against
// the program's option table, publishes QXCRADLE.HANDLE, applies
// LOGCONFIGLOC, calls appMain once and takes everything down again.
// kCradleRunEnded when the run's status is 0 after appMain returned,
// kCradleAppFailed when the program left a failure there (appMain's own
// result is not read: the program returns 0 on every path); any other status
// means the run could not be set up.
StatusCode runApplication(QxKernel* kernel, QxCradleModule* cradle, const CradleParams& params,
                          AppMainRoutine appMain, const char16_t* appName, char** argumentVector);

}  // namespace qxcradle
