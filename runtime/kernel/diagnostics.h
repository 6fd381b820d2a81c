// The debug kernel's extra help: the -rtrace trace and invariant checks.
// The release kernel compiles the same calls; they cost a flag test there.
#pragma once

#include <string_view>

namespace qxrt {

// Set at boot from QX_RTRACE_ON; only the debug kernel ever traces.
void enableTrace(bool on);
bool tracing();

// In the debug kernel a broken invariant (a pointer freed into the wrong
// pool, an object that the kernel never made) ends the process with a line
// that names it; the release kernel goes on and the caller gets a status.
void checkInvariant(bool holds, std::string_view what);

}  // namespace qxrt
