// How the provider knows that a job's node runner lives: the runner holds a
// lock (flock) on a file in the job's state for its whole life, and the kernel
// lets go of it when the runner dies, however it dies. The module takes the
// lock before it starts the runner and hands the descriptor down to it, so
// that there is no moment in which a live job's lock is free. The
// descriptor is close-on-exec in the runner: the job's processes never hold it.
#pragma once

#include <string>

namespace qxgrid {

// A descriptor that holds the lock (close-on-exec), or -1 with errno set.
int takeRunnerLock(const std::string& path);

// For the runner: holds the job's lock for the rest of its life (the one
// the module handed down, where it hands one down). False when another
// runner holds it.
bool holdRunnerLock(const std::string& stateRoot, const std::string& jobId);

// False only when the lock is free (or its file gone): no runner holds it.
// When the lock cannot be tested the runner counts as alive, so that a job
// is never declared dead on a guess.
bool runnerIsAlive(const std::string& path);

}  // namespace qxgrid
