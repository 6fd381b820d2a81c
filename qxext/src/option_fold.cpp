#include "qxext/src/option_fold.h"

namespace zeljixo {
namespace {

// Folds the option at index later into the same one at earlier; returns the
// index that then holds the first entry not yet examined. Both are known by
// the same number of words (one, or two for "-set NAME"); the value follows
// them.
std::size_t foldInto(OptionList& list, std::size_t earlier, std::size_t later) {
    const std::size_t key = keyLength(list, later);
    const bool earlierHasValue = hasValue(list, earlier);
    const bool laterHasValue = hasValue(list, later);
    if (earlierHasValue && laterHasValue) {
        list.replace(earlier + key, list[later + key]);
        list.remove(later, key + 1);
        return later;
    }
    if (earlierHasValue) {
        list.remove(earlier + key);
        list.remove(later - 1, key);
        return later - 1;
    }
    if (laterHasValue) {
        // Removing before inserting keeps the list within its room.
        const OptionEntry value = list[later + key];
        list.remove(later, key + 1);
        (void)list.insert(earlier + key, value);
        return later + 1;
    }
    list.remove(later, key);
    return later;
}

}  // namespace

void foldDuplicates(OptionList& list) {
    std::size_t index = 1;
    while (index < list.size()) {
        if (!isOption(list.text(index))) {
            ++index;
            continue;
        }
        const auto earlier = list.findSame(list, index, index);
        // An option that stays is passed over with its words and its value.
        index = earlier ? foldInto(list, *earlier, index) : index + unitLength(list, index);
    }
}

}  // namespace zeljixo
