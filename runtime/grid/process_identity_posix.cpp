// Process identities on Linux: /proc/<pid>/stat and the boot id.
#include <unistd.h>

#include "runtime/grid/process_identity.h"
#include "runtime/grid/state_file.h"

namespace qxgrid {
namespace {

// A newline kept in the boot id would split its line in the identity text, and the id read back
// would no longer equal the current one.
std::string firstLine(std::string text) {
    const std::size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    return text;
}

}  // namespace

std::optional<ProcessStat> processStatOf(pid_t pid) {
    const auto text = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return std::nullopt;
    return parseProcessStat(*text);
}

std::string hostName() {
    char name[256] = {};
    // The last byte is held back from the call, so a name cut to fit still ends in a zero.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

std::string currentBootId() {
    const auto text = readWholeFile("/proc/sys/kernel/random/boot_id");
    return text ? firstLine(*text) : std::string();
}

std::optional<ProcessIdentity> identityOf(pid_t pid) {
    const std::optional<ProcessStat> stat = processStatOf(pid);
    if (!stat) return std::nullopt;
    return ProcessIdentity{hostName(), currentBootId(), pid, stat->startTime};
}

bool isStillRunning(const ProcessIdentity& recorded) {
    // Start times count from the boot, so they compare only within the same boot of the same host.
    if (recorded.pid <= 1 || recorded.host != hostName() || recorded.bootId != currentBootId()) return false;
    const std::optional<ProcessStat> stat = processStatOf(recorded.pid);
    // A zombie keeps its pid and start time until it is reaped, yet it no longer runs.
    return stat && stat->startTime == recorded.startTime && stat->state != 'Z';
}

}  // namespace qxgrid
