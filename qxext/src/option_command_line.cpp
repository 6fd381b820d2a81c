#include "qxext/src/option_command_line.h"

namespace zeljixo {
namespace {

OptionEntry inPlace(const char* word) { return {word, false}; }

// Merges a command-line option and its value (null: it has none) into the
// vector by the first equal entry.
bool mergeOption(OptionList& list, const char* option, const char* value) {
    const auto found = list.findEqual(option);
    if (!found) {
        if (!list.append(inPlace(option))) return false;
        return value == nullptr || list.append(inPlace(value));
    }
    const std::size_t at = *found;
    if (list.hasValue(at)) {
        if (value != nullptr) {
            list.replace(at + 1, inPlace(value));
        } else {
            list.remove(at + 1);
        }
        return true;
    }
    return value == nullptr || list.insert(at + 1, inPlace(value));
}

}  // namespace

bool mergeCommandLine(OptionList& list, std::span<char* const> words, MergeSettings& settings) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const char* word = words[i];
        const char* value =
            i + 1 < words.size() && !isOption(words[i + 1]) ? words[i + 1] : nullptr;
        if (isEchoKeyword(word)) settings.echo = true;
        if (isOptionFileKeyword(word)) {
            // Its value named the option file; neither enters the vector.
        } else if (isQxPathKeyword(word)) {
            if (value != nullptr) settings.qxPath = value;
        } else if (isOption(word)) {
            if (!mergeOption(list, word, value)) return false;
        } else {
            if (!list.append(inPlace(word))) return false;
            continue;
        }
        // An option's value is consumed with it, not examined as a word.
        if (value != nullptr) ++i;
    }
    return true;
}

}  // namespace zeljixo
