#include <algorithm>

#include "kernelapi/kernel_calls.h"
#include "kernelapi/log_line.h"
#include "qxext/src/hosted_main.h"

namespace zeljixo {
namespace {

// A usage line keeps at most 255 characters and its terminator.
constexpr std::int64_t kLineCapacity = 256;

// The usage lines are messages of the front-end catalog's group; its last
// number ends the walk should a catalog answer for every number.
constexpr MessageCode kLastCodeOfGroup = qx::kGroup92Base + qx::kMessageNumberMask;

}  // namespace

StatusCode printUsage(RequestRecord* record) {
    QxContext* context = record->jobRequest.taskContext;
    QxLogger* logger = record->jobRequest.logger;
    for (MessageCode code = kFirstUsageLine; code <= kLastCodeOfGroup; ++code) {
        char16_t line[kLineCapacity] = {};
        std::int64_t length = 0;
        // The normal end: the first number that the catalog lacks.
        if (const StatusCode status = getContextMessageText(context, code, line, kLineCapacity, &length);
            status != 0)
            return status;
        const std::int64_t kept = std::clamp<std::int64_t>(length, 0, kLineCapacity - 1);
        line[kept] = 0;
        // A line of a single "." (or any one character) stands for an empty line.
        if (kept == 1) line[0] = u' ';
        logText(logger, kLevelInfo, kFrontEndSourcePath, u"%s", static_cast<const char16_t*>(line));
    }
    return qx::kMessageAbsent;
}

}  // namespace zeljixo
