/*
 * Turns the kernel's stat line into values, and a process identity into key=value text and back,
 * working on strings alone. The stat reader finds its fields purely by position, while the
 * identity reader goes by key and accepts the lines in whatever order they come. In both, a
 * required number that is missing or does not parse gives no result, so a caller never gets a
 * half-filled one.
 */
#include "runtime/grid/process_identity.h"

#include <algorithm>

#include "runtime/grid/key_value_text.h"

namespace qxgrid {
namespace {

// The next blank-separated field of the text.
std::string_view nextField(std::string_view& text) {
    // The caller's view serves as the cursor: each call cuts off what it has read. Runs of blanks
    // are skipped, so an empty result can only mean that the text is used up.
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(start);
    // The last field has no blank after it; min turns npos into the remaining length.
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(end);
    return field;
}

}  // namespace

std::optional<ProcessStat> parseProcessStat(std::string_view text) {
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(close + 1);
    ProcessStat stat;
    // Field 3 is the first after the name.
    for (int field = 3; field <= 22; ++field) {
        // Unused fields are read too, since the count is the only guide: after ")", " S 17 4240"
        // gives S as field 3, 17 as field 4 and 4240 as field 5.
        const std::string_view value = nextField(rest);
        if (value.empty()) return std::nullopt;
        if (field == 3) {
            stat.state = value[0];
        } else if (field == 4 || field == 5) {
            const auto number = numberOf<pid_t>(value);
            if (!number) return std::nullopt;
            (field == 4 ? stat.parent : stat.group) = *number;
        } else if (field == 22) {
            const auto number = numberOf<unsigned long long>(value);
            if (!number) return std::nullopt;
            stat.startTime = *number;
        }
    }
    return stat;
}

std::string formatIdentity(const ProcessIdentity& identity) {
    return "host=" + identity.host + "\nboot=" + identity.bootId + "\npid=" + std::to_string(identity.pid) +
           "\nstart=" + std::to_string(identity.startTime) + "\n";
}

std::optional<ProcessIdentity> parseIdentity(std::string_view text) {
    ProcessIdentity identity;
    bool pidSeen = false;
    bool startSeen = false;
    forEachKeyValue(text, [&](std::string_view key, std::string_view value) {
        if (key == "host") {
            identity.host = value;
        } else if (key == "boot") {
            identity.bootId = value;
        } else if (key == "pid") {
            const auto pid = numberOf<pid_t>(value);
            // A repeated key replaces the earlier value, and an unreadable repeat takes the pid
            // back again.
            pidSeen = pid.has_value();
            identity.pid = pid.value_or(0);
        } else if (key == "start") {
            const auto start = numberOf<unsigned long long>(value);
            startSeen = start.has_value();
            identity.startTime = start.value_or(0);
        }
    });
    // Host and boot may be empty, as the boot is on Windows.
    if (!pidSeen || !startSeen) return std::nullopt;
    return identity;
}

}  // namespace qxgrid
