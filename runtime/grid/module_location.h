// Where the grid module finds what it ships with: the default grid
// definition and the node runner lie beside its own library file.
#pragma once

#include <string>

namespace qxgrid {

// The directory of the library (or program) that holds this code.
std::string ownDirectory();

// The node runner's file name in that directory.
extern const char kNodeRunnerName[];

}  // namespace qxgrid
