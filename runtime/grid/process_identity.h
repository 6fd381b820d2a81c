// Who a process is, beyond its pid: a pid is reused once its process has gone,
// so the local grid names the node runner of a job by the host, the boot, the
// pid and the process's start time, and compares all of them before it sends
// a signal. A mismatch means that the process it knew has gone.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace qxgrid {

struct ProcessIdentity {
    std::string host;
    std::string bootId;
    pid_t pid = 0;
    unsigned long long startTime = 0;  // clock ticks after the boot
};

// The fields of /proc/<pid>/stat that identify a process and its place.
struct ProcessStat {
    char state = '?';
    pid_t parent = 0;
    pid_t group = 0;
    unsigned long long startTime = 0;  // field 22
};

// The text of /proc/<pid>/stat. The command name (field 2) is in parentheses
// and may itself hold blanks and ')', so the fields are counted after the
// last ')'.
std::optional<ProcessStat> parseProcessStat(std::string_view text);
std::optional<ProcessStat> processStatOf(pid_t pid);

std::string hostName();
// This boot's id (/proc/sys/kernel/random/boot_id); empty when unknown.
std::string currentBootId();

// The identity of a live process of this machine.
std::optional<ProcessIdentity> identityOf(pid_t pid);
// True when the recorded process is still the one that runs under its pid.
bool isStillRunning(const ProcessIdentity& recorded);

std::string formatIdentity(const ProcessIdentity& identity);
std::optional<ProcessIdentity> parseIdentity(std::string_view text);

}  // namespace qxgrid
