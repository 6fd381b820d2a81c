// Starting the node runner so that it outlives the program that submitted the
// job: it is not the caller's child (the caller never has to reap it), it
// leads a session and process group of its own, its standard input is
// /dev/null and its output goes to a file. It starts in the caller's current
// directory, and one descriptor of the caller may be handed down to it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace qxgrid {

struct SpawnResult {
    pid_t process = -1;  // also the process group and the session
    std::string error;   // set when the program could not be started
};

// argv[0] is the program's path. The call returns once the program runs (or
// has failed to start). inheritedFd, when not -1, is open in the program as
// descriptor kHandedDownFd; no other descriptor of the caller but the three
// standard ones is.
inline constexpr int kHandedDownFd = 4;
SpawnResult spawnDetached(const std::vector<std::string>& argv, const std::string& outputPath,
                          int inheritedFd = -1);

}  // namespace qxgrid
