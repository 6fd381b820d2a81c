/*
 * Hands the work to mergeArguments and, on nullopt, gives back the same argv pointer, not a copy.
 */
#include "qxext/src/option_merge.h"

#include "qxext/src/option_arguments.h"

namespace zeljixo {

ArgumentVector buildArgumentVector(int argc, char** argv) {
    const std::optional<MergedArguments> merged = mergeArguments(argc, argv);
    if (!merged) return {argc, argv};
    return {merged->count, merged->vector};
}

}  // namespace zeljixo
