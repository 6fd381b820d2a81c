// The record files that the service writes through the file module: the
// marker files and the job information file ("DISK    ", records of 512
// units) and the stage-in list (no device, records of 2048 units).
#pragma once

#include "qx/fileio.h"
#include "qxext/src/request_record.h"

namespace zeljixo {

QxFileOpenAttributes markerFileAttributes(const JobRequest& request);
QxFileOpenAttributes stageListAttributes(const JobRequest& request);

// The descriptions that openFile is given.
inline constexpr char kJobInfoFileDescription[] = "job info file";
inline constexpr char kStageListDescription[] = "stage file list file";

}  // namespace zeljixo
