#include "qxext/src/option_plan.h"

#include <utility>

#include "qxext/src/option_fold.h"

namespace zeljixo {
namespace {

bool appendFileEntries(MergePlan& plan, bool optionFileError) {
    if (optionFileError) return plan.list.append({kOptionFileErrorMarker, true});
    for (const std::string& word : plan.fileWords) {
        if (!plan.list.append({word.c_str(), true})) return false;
    }
    return true;
}

}  // namespace

std::optional<MergePlan> planMerge(std::span<char* const> commandLine, std::size_t room,
                                   const OptionFileReader& read) {
    const std::span<char* const> words = commandLine.subspan(1);
    ChosenOptionFile chosen = chooseAndReadOptionFile(words, read);
    std::optional<MergePlan> plan =
        MergePlan{std::move(chosen.words.entries), OptionList(room),
                  MergeSettings{std::move(chosen.words.qxPath), chosen.words.echo}, std::move(chosen.notices)};
    if (!plan->list.append({commandLine[0], true})) return std::nullopt;
    if (!appendFileEntries(*plan, chosen.optionFileError)) return std::nullopt;
    foldDuplicates(plan->list);
    if (!mergeCommandLine(plan->list, words, plan->settings)) return std::nullopt;
    return plan;
}

}  // namespace zeljixo
