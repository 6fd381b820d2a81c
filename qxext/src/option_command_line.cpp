#include "qxext/src/option_command_line.h"

namespace zeljixo {
namespace {

OptionEntry inPlace(const char* word) { return {word, false}; }

// Merges the command line's option at index, with its value if it has one,
// into the vector by the first same option there.
bool mergeOption(OptionList& list, const WordSpan& line, std::size_t index) {
    const std::size_t key = keyLength(line, index);
    const char* value = hasValue(line, index) ? line.text(index + key) : nullptr;
    const auto found = list.findSame(line, index);
    if (!found) {
        for (std::size_t i = 0; i < key; ++i) {
            if (!list.append(inPlace(line.text(index + i)))) return false;
        }
        return value == nullptr || list.append(inPlace(value));
    }
    const std::size_t at = *found + key;  // where the vector's value is, or would be
    if (hasValue(list, *found)) {
        if (value != nullptr) {
            list.replace(at, inPlace(value));
        } else if (isPasswordOption(line.text(index))) {
            list.replace(at, inPlace(kEmptyPassword));  // words may follow it in the vector
        } else {
            list.remove(at);
        }
        return true;
    }
    return value == nullptr || list.insert(at, inPlace(value));
}

}  // namespace

bool mergeCommandLine(OptionList& list, std::span<char* const> words, MergeSettings& settings) {
    const WordSpan line{words};
    for (std::size_t i = 0; i < line.size(); i = nextUnit(line, i)) {
        const char* word = line.text(i);
        if (!isOption(word)) {
            if (!list.append(inPlace(word))) return false;
            continue;
        }
        if (isEchoKeyword(word)) settings.echo = true;
        if (isOptionFileKeyword(word)) {
            // Its value named the option file; neither enters the vector.
        } else if (isQxPathKeyword(word)) {
            if (hasValue(line, i)) settings.qxPath = line.text(i + 1);
        } else if (!mergeOption(list, line, i)) {
            return false;
        }
    }
    return true;
}

}  // namespace zeljixo
