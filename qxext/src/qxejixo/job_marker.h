// Marker files: a file in the job directory whose name carries what it
// marks ("job.id." and the job's grid ID after a submission, "time.end"
// after a kill) and whose content, one blank, is never read.
#pragma once

#include <cstdint>

#include "qxext/src/qxejixo/job_session.h"

namespace zeljixo {

// Creates the marker of that name in the session's job directory; nothing
// when the session has no job directory.
StatusCode writeJobInfo(JobSession* session, const char16_t* name, std::int64_t nameLength);

}  // namespace zeljixo
