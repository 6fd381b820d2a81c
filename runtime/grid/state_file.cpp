/*
 * Turns a job's state into key=value lines and back, doing no file access itself. formatJobState
 * leaves out what is empty or unset, and parseJobState starts from a default JobState, so a
 * left-out field comes back as its default. Only the state line is required: without a known phase
 * the whole text is refused, while a malformed time or return code costs just that field.
 */
#include "runtime/grid/state_file.h"

#include <chrono>
#include <cstdio>

#include "runtime/grid/key_value_text.h"

namespace qxgrid {
namespace {

// Indexed by the value of JobPhase when writing and searched when reading, so the order must match
// the enum.
constexpr std::string_view kPhaseNames[] = {"pending", "running", "finished", "failed"};

// Zero means none, so its line is left out; 1767225600.25 is written as 1767225600.250000.
void appendTime(std::string& out, std::string_view key, double time) {
    if (time <= 0) return;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", time);
    out.append(key).append("=").append(buffer).append("\n");
}

// Values are single lines; a line end inside one would start a new key.
std::string oneLine(std::string_view value) {
    std::string line(value);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

double parseTime(std::string_view value) { return numberOf<double>(value).value_or(0); }

}  // namespace

std::string formatJobState(const JobState& state) {
    std::string out;
    out.append("state=").append(kPhaseNames[static_cast<int>(state.phase)]).append("\n");
    if (!state.name.empty()) out.append("name=").append(oneLine(state.name)).append("\n");
    if (!state.host.empty()) out.append("host=").append(oneLine(state.host)).append("\n");
    appendTime(out, "submitted", state.submitted);
    appendTime(out, "started", state.started);
    appendTime(out, "ended", state.ended);
    // Tests for presence, not value: a return code of 0 is written as rc=0.
    if (state.returnCode) out.append("rc=").append(std::to_string(*state.returnCode)).append("\n");
    return out;
}

std::optional<JobState> parseJobState(std::string_view text) {
    JobState state;
    bool phaseSeen = false;
    forEachKeyValue(text, [&](std::string_view key, std::string_view value) {
        if (key == "state") {
            // The last state line decides: an unknown word after a known one makes the text
            // refused.
            phaseSeen = false;
            for (std::size_t i = 0; i < std::size(kPhaseNames); ++i) {
                if (value == kPhaseNames[i]) {
                    state.phase = static_cast<JobPhase>(i);
                    phaseSeen = true;
                }
            }
        } else if (key == "name") {
            state.name = value;
        } else if (key == "host") {
            state.host = value;
        } else if (key == "submitted") {
            state.submitted = parseTime(value);
        } else if (key == "started") {
            state.started = parseTime(value);
        } else if (key == "ended") {
            state.ended = parseTime(value);
        } else if (key == "rc") {
            if (const auto rc = numberOf<int>(value)) state.returnCode = *rc;
        }
    });
    if (!phaseSeen) return std::nullopt;
    return state;
}

double unixTimeNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace qxgrid
