// The local grid's state does not grow without bound: a job is forgotten some
// time after it ended (a week unless the grid definition says otherwise), and
// a job whose runner has gone without writing its end is marked failed on
// the way. A node runner does this after its job, at most once an hour for a
// state directory, so that neither a submit nor a status query ever walks
// all the jobs.
#pragma once

#include <string>

#include "runtime/grid/state_file.h"

namespace qxgrid {

inline constexpr double kForgetSweepInterval = 3600.0;

void forgetEndedJobs(const std::string& root, double forgetAfterSeconds, double now = unixTimeNow());

}  // namespace qxgrid
