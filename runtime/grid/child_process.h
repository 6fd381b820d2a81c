// What the node runner's children share: the runner blocks the signals it
// waits for and ignores those of a terminal, and a child must not keep any of
// that into the program it runs.
#pragma once

#include <string>
#include <vector>

namespace qxgrid {

// In a child between fork and exec: every signal back to its default action,
// none blocked.
void resetSignalsForChild();

// Runs a helper program (a stage command) to its end, its output on the
// runner's own standard error. The exit status, or -1 with *error set when it
// could not run or was ended by a signal.
int runToEnd(const std::vector<std::string>& argv, std::string* error);

}  // namespace qxgrid
