// The task routine: it finds the run's record by its published name,
// settles the metadata and grid passwords (asking for each that was given
// as _PROMPT_) and runs the one action chosen.
#include <array>
#include <string_view>

#include "kernelapi/kernel_pointer.h"
#include "kernelapi/log_line.h"
#include "kernelapi/text.h"
#include "qxext/src/hosted_main.h"
#include "qxext/src/password_prompt.h"
#include "qxext/src/qxejixo/grid_service.h"

namespace zeljixo {
namespace {

constexpr StatusCode kNoCommandStatus = 0x82FFE00B;
constexpr MessageCode kMetadataPasswordPrompt = qx::frontMessage(22);
constexpr MessageCode kGridPasswordPrompt = qx::frontMessage(23);
constexpr std::u16string_view kPromptMarker = u"_PROMPT_";
constexpr std::u16string_view kMetadataPasswordName = u"META.P_PASS";
constexpr std::int64_t kPasswordCapacity = 256;
// 257 units: the capacity and room for one more.
constexpr std::uint64_t kGridPasswordBytes = 514;

StatusCode fetchRequestRecord(RequestRecord** record) {
    QxKernel* kernel = globalKernel();
    if (!kernel) return qx::kMissingObject;
    // This is the size of a pointer, not of the record, because the published value is the
    // record's address.
    std::int64_t size = sizeof *record;
    return kernel->getNamedValue(kernel, kRequestHandleName, kRequestHandleNameLength,
                                 kValuePointer, record, &size);
}

// The whole value must match, in upper or lower case: "_prompt_" asks for a prompt, while
// "_PROMPT" is taken as a password itself.
bool asksForPrompt(const WideText& value) {
    return equalWideNoCase(kPromptMarker.data(), static_cast<std::int64_t>(kPromptMarker.size()),
                           value.text, value.length) != 0;
}

// Hands the status back so that a caller can log and return in one statement.
StatusCode logged(const JobRequest& request, StatusCode status) {
    logCode(request.logger, kLevelError, kFrontEndSourcePath, status);
    return status;
}

// The metadata password goes to the kernel as META.P_PASS, a text taken up
// to its terminator.
StatusCode settleMetadataPassword(RequestRecord& record) {
    const JobRequest& request = record.jobRequest;
    std::array<char16_t, kPasswordCapacity> typed{};
    const char16_t* password = record.metaPassword.text;
    if (asksForPrompt(record.metaPassword)) {
        std::int64_t count = kPasswordCapacity;
        if (const StatusCode status =
                promptPassword(&record, typed.data(), &count, kMetadataPasswordPrompt);
            status != 0)
            return logged(request, status);
        password = typed.data();
    }
    // A null pointer means the option was not given, and the kernel's value is left alone. An
    // empty line typed at the prompt still points to the buffer and is set as an empty password.
    if (password == nullptr) return 0;
    QxKernel* kernel = globalKernel();
    const StatusCode status = kernel->setNamedValue(
        kernel, kMetadataPasswordName.data(), static_cast<std::int64_t>(kMetadataPasswordName.size()),
        kScopeProcess, kValueText, password, 0, 0, 0);
    return status != 0 ? logged(request, status) : 0;
}

// The grid password lives in the pool for the rest of the run.
StatusCode settleGridPassword(RequestRecord& record) {
    JobRequest& request = record.jobRequest;
    if (!asksForPrompt(record.gridPasswordOption)) {
        // An option that was not given is copied as null and length 0, so the service still sees
        // it as absent.
        request.gridPassword = record.gridPasswordOption;
        return 0;
    }
    // The buffer must outlast this function, because the action reads the password later; a local
    // array like the one for the metadata password would be gone by then.
    auto* buffer = static_cast<char16_t*>(
        request.pool->allocate(request.pool, kGridPasswordBytes, kPoolZeroFill));
    if (buffer == nullptr) return qx::kOutOfMemory;
    // The length serves in both directions: it goes into the prompt as the capacity of 256 and
    // comes back as the number of units typed, such as 4 for "pass". After an empty line it is 0
    // while the pointer stays set.
    request.gridPassword = {buffer, kPasswordCapacity};
    if (const StatusCode status =
            promptPassword(&record, buffer, &request.gridPassword.length, kGridPasswordPrompt);
        status != 0)
        return logged(request, status);
    return 0;
}

StatusCode runAction(RequestRecord& record) {
    JobRequest* request = &record.jobRequest;
    switch (record.action) {
        case kSubmitProgram: return launchJob(request);
        case kKillJobs: return killJob(request);
        case kShowStatus: return dispJobInfo(request);
        case kGetResults: return getJobResults(request);
        case kRunCommand: return runCmd(request);
        // Reached by kNoAction and by any value outside the enumeration. The logged message code
        // and the returned status are separate constants.
        default:
            logCode(request->logger, kLevelError, kFrontEndSourcePath, kNoCommand);
            return kNoCommandStatus;
    }
}

}  // namespace

StatusCode runTask() {
    RequestRecord* record = nullptr;
    // A failure here is returned without a log line, because the logger is found through the
    // record.
    if (const StatusCode status = fetchRequestRecord(&record); status != 0) return status;
    const JobRequest& request = record->jobRequest;
    // The kernel pointer needs no check here, since fetchRequestRecord fails when there is none.
    QxLoggingSystem* logging = globalKernel()->loggingSystem;
    logging->flushMessages(logging, request.taskContext, request.loggerName.text,
                           request.loggerName.length);
    // The metadata password comes first, which fixes the order of the prompts, and a failure in
    // either step ends the run before the action. The action must come last because it uses the
    // settled grid password.
    if (const StatusCode status = settleMetadataPassword(*record); status != 0) return status;
    if (const StatusCode status = settleGridPassword(*record); status != 0) return status;
    return runAction(*record);
}

}  // namespace zeljixo
