// A job's values in the logging system's value map, under keys made of the
// logger's name and a suffix, so that a layout can show them with %X{key}.
#include <array>
#include <string>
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

struct Key {
    std::array<char16_t, kKeyRoom> text{};
    std::int64_t length = 0;
};

// The keys: the logger's name and each suffix, cut to the key's room. A
// job list puts and removes them for every job, so they are formed once
// for the logger's name (the program's one thread is the only user).
const std::array<Key, kValueRows.size()>& keysFor(const JobRequest& request) {
    static std::array<Key, kValueRows.size()> keys;
    static std::u16string formedFor;
    const std::u16string_view loggerName = viewOf(request.loggerName);
    if (formedFor.empty() || loggerName != formedFor) {
        for (std::size_t i = 0; i < kValueRows.size(); ++i)
            keys[i].length =
                joinWide(keys[i].text.data(), kKeyRoom, kNoSeparator, {loggerName, kValueRows[i].suffix});
        formedFor = loggerName;
    }
    return keys;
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
    const auto& keys = keysFor(*request);
    for (std::size_t i = 0; i < kValueRows.size(); ++i) {
        const WideText value = valueOf(*info, kValueRows[i].value, status);
        map->ops->putValue(map, 0, keys[i].text.data(), keys[i].length, value.text, value.length);
    }
    return 0;
}

void removeJobInfoValues(JobRequest* request) {
    QxLogValueMap* map = valueMap();
    if (map == nullptr) return;
    for (const Key& key : keysFor(*request)) map->ops->removeValue(map, key.text.data(), key.length);
}

}  // namespace zeljixo
