#include "qxext/src/option_plan.h"

#include <utility>

#include "qxext/src/option_fold.h"

namespace zeljixo {
namespace {

// Where the list's last option or lone word begins (0: the list holds the
// program name alone).
std::size_t lastUnitOf(const OptionList& list) {
    std::size_t last = 0;
    for (std::size_t index = 1; index < list.size(); index = nextUnit(list, index)) last = index;
    return last;
}

// A "-set" without its NAME or its VALUE.
bool isIncompleteSet(const OptionList& list, std::size_t index) {
    return isSetOption(list.text(index)) && unitLength(list, index) < 3;
}

// The command line's words come after the file's, so an option that ends the
// file must not take them for its own. A "-set" that the file leaves
// incomplete sets nothing and goes; one at its end would take a NAME or a
// VALUE from the command line (the start-up scan takes any next entry for
// the VALUE). A password option without its value gets an empty one.
bool endTheFileEntries(OptionList& list) {
    for (std::size_t last = lastUnitOf(list); last > 0 && isIncompleteSet(list, last); last = lastUnitOf(list)) {
        list.remove(last, list.size() - last);
    }
    const std::size_t last = lastUnitOf(list);
    if (last == 0 || last + 1 != list.size() || !isPasswordOption(list.text(last))) return true;
    return list.append({kEmptyPassword, true});
}

bool appendFileEntries(MergePlan& plan, bool optionFileError) {
    if (optionFileError) return plan.list.append({kOptionFileErrorMarker, true});
    for (const std::string& word : plan.fileWords) {
        if (!plan.list.append({word.c_str(), true})) return false;
    }
    return endTheFileEntries(plan.list);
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
