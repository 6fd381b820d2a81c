#include "qxext/src/option_list.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "kernelapi/text.h"

namespace zeljixo {

bool isOption(const char* word) { return word[0] == '-'; }

bool equalWords(const char* word, const char* lookedFor) {
    // Words come from the command line or from tokens of at most 4095
    // characters, so every length fits the keyword length's 32 bits.
    const auto length = static_cast<std::int32_t>(std::strlen(lookedFor));
    return equalArgNoCase(word, lookedFor, length) != 0;
}

bool isOptionFileKeyword(const char* word) { return equalWords(word, "-GRIDCONFIG"); }

bool isQxPathKeyword(const char* word) {
    return equalWords(word, "-QXPATH") || equalWords(word, "-GRIDLIBPATH");
}

bool isEchoKeyword(const char* word) {
    return equalWords(word, "-VERBOSE") || equalWords(word, "-GENERIC");
}

bool OptionList::hasValue(std::size_t index) const {
    return index + 1 < entries_.size() && !isOption(entries_[index + 1].text);
}

std::optional<std::size_t> OptionList::findEqual(const char* word, std::size_t from,
                                                 std::size_t to) const {
    for (std::size_t i = from; i < to && i < entries_.size(); ++i) {
        if (equalWords(entries_[i].text, word)) return i;
    }
    return std::nullopt;
}

bool OptionList::append(OptionEntry entry) { return insert(entries_.size(), entry); }

bool OptionList::insert(std::size_t index, OptionEntry entry) {
    if (entries_.size() >= room_) return false;
    entries_.insert(std::next(entries_.begin(), static_cast<std::ptrdiff_t>(index)), entry);
    return true;
}

void OptionList::remove(std::size_t index) {
    entries_.erase(std::next(entries_.begin(), static_cast<std::ptrdiff_t>(index)));
}

}  // namespace zeljixo
