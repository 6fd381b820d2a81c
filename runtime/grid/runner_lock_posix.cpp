#include "runtime/grid/runner_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <fcntl.h>

#include "runtime/grid/spawn_detached.h"
#include "runtime/grid/state_directory.h"
#include "runtime/grid/system_calls.h"

namespace qxgrid {

int takeRunnerLock(const std::string& path) {
    const SystemCalls& calls = systemCalls();
    const int fd = calls.open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        calls.close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool runnerIsAlive(const std::string& path) {
    const SystemCalls& calls = systemCalls();
    // Read-write, so that the lock can be tested on NFS too, where it is a
    // byte-range write lock underneath.
    const int fd = calls.open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return errno != ENOENT;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    calls.close(fd);  // lets go of the lock again if this test took it
    return !free;
}

// Keeps the handed-down lock from the job's processes; a runner started by
// hand takes the lock itself and leaves a job that has a runner alone.
bool holdRunnerLock(const std::string& stateRoot, const std::string& jobId) {
    if (fcntl(kHandedDownFd, F_SETFD, FD_CLOEXEC) == 0) return true;
    return takeRunnerLock(runnerLockPath(stateRoot, jobId)) >= 0;
}

}  // namespace qxgrid
