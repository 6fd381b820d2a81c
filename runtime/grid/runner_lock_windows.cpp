// The runner's lock on Windows: LockFileEx, which Windows releases when the
// process that holds it ends, however it ends. A lock belongs to the
// process that took it, so the runner takes it itself at its start.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <thread>

#include "runtime/grid/runner_lock.h"
#include "runtime/grid/state_directory.h"
#include "runtime/grid/windows_text.h"

namespace qxgrid {
namespace {

// The locked range: one byte at 4 GiB (file_lock_windows.cpp does the same).
constexpr DWORD kLockOffsetHigh = 1;

WindowsHandle openLockFile(const std::string& path, DWORD disposition) {
    return WindowsHandle(::CreateFileW(wideOf(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool tryLock(HANDLE file) {
    OVERLAPPED range{};
    range.OffsetHigh = kLockOffsetHigh;
    return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range) != 0;
}

// A handle of the lock file at path that holds its lock. A lock file that
// is not there yet is made under a name of its own, locked, and only then
// moved into place, so that nobody ever finds it there unlocked (and takes
// a runner that is just starting for one that has gone).
WindowsHandle lockedFile(const std::string& path) {
    WindowsHandle existing = openLockFile(path, OPEN_EXISTING);
    if (existing) return tryLock(existing.get()) ? std::move(existing) : WindowsHandle();
    const std::string fresh = path + ".new." + std::to_string(::GetCurrentProcessId());
    WindowsHandle made = openLockFile(fresh, CREATE_ALWAYS);
    if (!made) return WindowsHandle();
    if (tryLock(made.get()) && ::MoveFileExW(wideOf(fresh).c_str(), wideOf(path).c_str(), 0)) return made;
    // Another runner's file came first: its lock decides.
    made.close();
    ::DeleteFileW(wideOf(fresh).c_str());
    WindowsHandle theirs = openLockFile(path, OPEN_EXISTING);
    return theirs && tryLock(theirs.get()) ? std::move(theirs) : WindowsHandle();
}

}  // namespace

// A C runtime descriptor that owns the handle: the lock lasts while it is open.
int takeRunnerLock(const std::string& path) {
    WindowsHandle file = lockedFile(path);
    if (!file) return -1;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDWR);
    if (fd >= 0) file.release();
    return fd;
}

bool runnerIsAlive(const std::string& path) {
    const WindowsHandle file = openLockFile(path, OPEN_EXISTING);
    if (!file) return !isMissing(::GetLastError());
    if (tryLock(file.get())) return false;  // closing the handle lets go of it again
    return true;
}

// A status query may hold the lock for the instant of its test: the runner
// tries again for a while before it takes the lock for another runner's.
bool holdRunnerLock(const std::string& stateRoot, const std::string& jobId) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    for (;;) {
        if (takeRunnerLock(runnerLockPath(stateRoot, jobId)) >= 0) return true;  // held until the runner ends
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
}

}  // namespace qxgrid
