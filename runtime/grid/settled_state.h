// A job's state as the provider reports it. A job that has not ended while
// no runner holds its lock has lost its runner (killed, or the machine went
// down): it is recorded failed, ended now, so that nobody waits for it for
// ever. The first end a job gets is the one it keeps.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/grid/state_file.h"

namespace qxgrid {

std::optional<JobState> settledJobState(const std::string& root, std::string_view jobId, double now = unixTimeNow());

}  // namespace qxgrid
