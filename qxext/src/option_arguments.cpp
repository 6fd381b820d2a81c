#include "qxext/src/option_arguments.h"

#include <new>
#include <span>
#include <vector>

#include "qxext/src/option_echo.h"
#include "qxext/src/option_environment.h"
#include "qxext/src/option_plan.h"
#include "qxext/src/option_vector.h"

namespace zeljixo {
namespace {

// The vector of a run lives until the process ends; holding it here keeps
// it (and the copies in it) in use for leak checkers too. A process makes one;
// the tests of the console entry make several.
void keepForGood(char** vector) {
    // Never destroyed, so that the vectors stay in view to the very end.
    static auto* const kept = new std::vector<char**>;
    try {
        kept->push_back(vector);
    } catch (const std::bad_alloc&) {
        // Not kept in view: still never freed.
    }
}

std::optional<MergePlan> planWithinMemory(std::span<char* const> commandLine, std::size_t room,
                                          const OptionFileReader& read) {
    try {
        return planMerge(commandLine, room, read);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<MergedArguments> mergeArguments(int argc, char** argv) {
    return mergeArguments(argc, argv, readOptionFile, stdout, stderr);
}

std::optional<MergedArguments> mergeArguments(int argc, char** argv, const OptionFileReader& read,
                                              std::FILE* out, std::FILE* err) {
    if (argc < 1 || argv[0] == nullptr) return std::nullopt;
    const std::span<char* const> commandLine(argv, static_cast<std::size_t>(argc));
    const std::size_t room = commandLine.size() + kOptionFileRoom;

    char** storage = makeArgumentStorage(room);
    if (storage == nullptr) return std::nullopt;
    const std::optional<MergePlan> plan = planWithinMemory(commandLine, room, read);
    if (!plan || !fillArgumentStorage(storage, plan->list)) {
        releaseArgumentStorage(storage);
        return std::nullopt;
    }
    keepForGood(storage);
    const MergedArguments merged{static_cast<int>(plan->list.size()), storage};

    for (const std::string& notice : plan->notices) std::fprintf(err, "%s\n", notice.c_str());
    if (plan->settings.qxPath) setQxPath(*plan->settings.qxPath);
    if (plan->settings.echo) {
        echoArguments(out, qxPathForEcho(),
                      std::span<char* const>(merged.vector, plan->list.size()));
    }
    return merged;
}

}  // namespace zeljixo
