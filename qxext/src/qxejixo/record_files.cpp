/*
 * Builds the open attributes of both kinds of record file from one zeroed base: the stage list
 * form sets the task context and length, and the marker form starts from it and changes the device
 * and length.
 */
#include "qxext/src/qxejixo/record_files.h"

#include <algorithm>
#include <string_view>

namespace zeljixo {
namespace {

constexpr std::u16string_view kDiskDevice = u"DISK    ";
constexpr std::int64_t kMarkerRecordLength = 512;
constexpr std::int64_t kStageListRecordLength = 2048;

}  // namespace

QxFileOpenAttributes markerFileAttributes(const JobRequest& request) {
    QxFileOpenAttributes attributes = stageListAttributes(request);
    // Copies eight units, the padding included, and no terminator.
    std::copy(kDiskDevice.begin(), kDiskDevice.end(), attributes.device);
    attributes.recordLength = kMarkerRecordLength;
    return attributes;
}

QxFileOpenAttributes stageListAttributes(const JobRequest& request) {
    QxFileOpenAttributes attributes{};
    attributes.recordLength = kStageListRecordLength;
    attributes.context = request.taskContext;
    return attributes;
}

}  // namespace zeljixo
