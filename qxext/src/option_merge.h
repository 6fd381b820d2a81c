// The argument vector that the kernel boots with and the cradle has parsed:
// the option file merged with the command line.
#pragma once

namespace zeljixo {

// In the form of the process entry arguments; it lives until the process
// ends and is never freed.
struct ArgumentVector {
    int count;
    char** words;
};

// The merged vector, or the unchanged command line when none can be made.
ArgumentVector buildArgumentVector(int argc, char** argv);

}  // namespace zeljixo
