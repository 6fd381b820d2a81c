/*
 * Writes trace lines and broken invariants to standard error, straight through write() without
 * stdio buffering. Tracing depends on a flag set by enableTrace(), whereas checkInvariant()
 * reports whether or not tracing is on.
 */
#include "runtime/kernel/diagnostics.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/kernel/kernel_parts.h"

namespace qxrt {
namespace {

bool traceOn = false;

// One write per line, so that lines from several sources do not interleave.
void writeErrorLine(std::string_view prefix, std::string_view line) {
    std::string text;
    text.reserve(prefix.size() + line.size() + 1);
    text.append(prefix).append(line).push_back('\n');
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // A write may take only part of the line; the loop goes on with the rest.
        const ssize_t written = ::write(STDERR_FILENO, at, left);
        if (written <= 0) return;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace

// Outside the debug kernel the flag stays off even when tracing is requested.
void enableTrace(bool on) { traceOn = on && isDebugKernel(); }

bool tracing() { return traceOn; }

void traceLine(std::string_view line) {
    if (traceOn) writeErrorLine("qxmkd: ", line);
}

void checkInvariant(bool holds, std::string_view what) {
    if (holds || !isDebugKernel()) return;
    writeErrorLine("qxmkd: invariant broken: ", what);
    std::abort();
}

}  // namespace qxrt
