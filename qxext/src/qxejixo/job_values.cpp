// A job's values in the logging system's value map, under keys made of the
// logger's name and a suffix, so that a layout can show them with %X{key}.
#include <array>
#include <string_view>

#include "kernelapi/kernel_calls.h"
#include "kernelapi/kernel_pointer.h"
#include "kernelapi/text.h"
#include "qxext/src/qxejixo/job_list.h"

namespace zeljixo {
namespace {

constexpr std::int64_t kKeyRoom = 256;
constexpr std::int32_t kValueMapSelector = 1;

enum class Value { jobId, jobName, status, jobDir, jobDirPath, submit, start, end, host, rc };

struct ValueRow {
    std::u16string_view suffix;
    Value value;
};

// In the order in which they are put and removed.
constexpr std::array kValueRows{
    ValueRow{u".JobID", Value::jobId},           ValueRow{u".JobName", Value::jobName},
    ValueRow{u".JobStatus", Value::status},      ValueRow{u".JobDir", Value::jobDir},
    ValueRow{u".JobDirPath", Value::jobDirPath}, ValueRow{u".JobSubmitTime", Value::submit},
    ValueRow{u".JobStartTime", Value::start},    ValueRow{u".JobEndTime", Value::end},
    ValueRow{u".JobHost", Value::host},          ValueRow{u".JobRC", Value::rc},
};

QxLogValueMap* valueMap() {
    QxLoggingSystem* logging = globalKernel()->loggingSystem;
    return logging->getValueMap(logging, kValueMapSelector);
}

std::u16string_view viewOf(const WideText& text) {
    if (text.text == nullptr || text.length <= 0) return {};
    return {text.text, static_cast<std::size_t>(text.length)};
}

// The key: the logger's name and the suffix, cut to the key's room.
std::int64_t formKey(const JobRequest& request, const ValueRow& row,
                     std::array<char16_t, kKeyRoom>& key) {
    return joinWide(key.data(), kKeyRoom, kNoSeparator, {viewOf(request.loggerName), row.suffix});
}

WideText valueOf(const JobInfo& info, Value value, const WideText& statusText) {
    switch (value) {
        case Value::jobId: return info.jobId;
        case Value::jobName: return info.jobName;
        case Value::status: return statusText;
        case Value::jobDir: return info.jobDir;
        case Value::jobDirPath: return info.jobDirPath;
        case Value::submit: return info.submitText;
        case Value::start: return info.startText;
        case Value::end: return info.endText;
        case Value::host: return info.jobHost;
        case Value::rc: return info.jobRC;
    }
    return {};
}

}  // namespace

StatusCode setJobInfoValues(JobRequest* request, const JobInfo* info, MessageCode stateWord) {
    QxLogValueMap* map = valueMap();
    if (map == nullptr) return 0;
    std::array<char16_t, kKeyRoom> statusText{};
    std::int64_t statusLength = 0;
    // A state word without a text leaves the value empty.
    if (getKernelMessageText(nullptr, stateWord, statusText.data(), kKeyRoom, &statusLength) != 0)
        statusLength = 0;
    const WideText status{statusText.data(), statusLength};
    for (const ValueRow& row : kValueRows) {
        std::array<char16_t, kKeyRoom> key{};
        const std::int64_t keyLength = formKey(*request, row, key);
        const WideText value = valueOf(*info, row.value, status);
        map->ops->putValue(map, 0, key.data(), keyLength, value.text, value.length);
    }
    return 0;
}

void removeJobInfoValues(JobRequest* request) {
    QxLogValueMap* map = valueMap();
    if (map == nullptr) return;
    for (const ValueRow& row : kValueRows) {
        std::array<char16_t, kKeyRoom> key{};
        const std::int64_t keyLength = formKey(*request, row, key);
        map->ops->removeValue(map, key.data(), keyLength);
    }
}

}  // namespace zeljixo
