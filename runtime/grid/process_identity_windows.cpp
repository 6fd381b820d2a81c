// Process identities on Windows: the pid and the process's creation time
// (GetProcessTimes), which no later process of the same pid shares.
#include <windows.h>

#include "runtime/grid/process_identity.h"
#include "runtime/grid/windows_text.h"
#include "runtime/kernel/system_info.h"

namespace qxgrid {
namespace {

std::optional<unsigned long long> creationTimeOf(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

bool isRunning(HANDLE process) {
    DWORD code = 0;
    return ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
}

}  // namespace

std::string hostName() { return qxrt::localHostName(); }

// Windows has no boot id; the creation time alone tells processes apart.
std::string currentBootId() { return {}; }

std::optional<ProcessIdentity> identityOf(pid_t pid) {
    const WindowsHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    if (!process || !isRunning(process.get())) return std::nullopt;
    const std::optional<unsigned long long> created = creationTimeOf(process.get());
    if (!created) return std::nullopt;
    return ProcessIdentity{hostName(), currentBootId(), pid, *created};
}

bool isStillRunning(const ProcessIdentity& recorded) {
    if (recorded.pid <= 0 || recorded.host != hostName()) return false;
    const WindowsHandle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(recorded.pid)));
    return process && isRunning(process.get()) && creationTimeOf(process.get()) == recorded.startTime;
}

}  // namespace qxgrid
