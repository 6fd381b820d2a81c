#include "qxext/src/option_fold.h"

namespace zeljixo {
namespace {

// Folds the option at index later into the equal one at earlier; returns the
// index that then holds the first entry not yet examined.
std::size_t foldInto(OptionList& list, std::size_t earlier, std::size_t later) {
    const bool earlierHasValue = list.hasValue(earlier);
    const bool laterHasValue = list.hasValue(later);
    if (earlierHasValue && laterHasValue) {
        list.replace(earlier + 1, list[later + 1]);
        list.remove(later + 1);
        list.remove(later);
        return later;
    }
    if (earlierHasValue) {
        list.remove(earlier + 1);
        list.remove(later - 1);
        return later - 1;
    }
    if (laterHasValue) {
        // Removing before inserting keeps the list within its room.
        const OptionEntry value = list[later + 1];
        list.remove(later + 1);
        list.remove(later);
        (void)list.insert(earlier + 1, value);
        return later + 1;
    }
    list.remove(later);
    return later;
}

}  // namespace

void foldDuplicates(OptionList& list) {
    std::size_t index = 1;
    while (index < list.size()) {
        const auto earlier =
            isOption(list.text(index)) ? list.findEqual(list.text(index), 1, index) : std::nullopt;
        index = earlier ? foldInto(list, *earlier, index) : index + 1;
    }
}

}  // namespace zeljixo
