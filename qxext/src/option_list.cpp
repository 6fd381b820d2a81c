/*
 * Grows the entries only up to the fixed room, with append going through insert so that a single
 * check guards both.
 */
#include "qxext/src/option_list.h"

#include <iterator>

namespace zeljixo {

bool OptionList::append(OptionEntry entry) { return insert(entries_.size(), entry); }

bool OptionList::insert(std::size_t index, OptionEntry entry) {
    if (entries_.size() >= room_) return false;
    entries_.insert(std::next(entries_.begin(), static_cast<std::ptrdiff_t>(index)), entry);
    return true;
}

// index + count must not pass size(); the entries behind move down by count.
void OptionList::remove(std::size_t index, std::size_t count) {
    const auto first = std::next(entries_.begin(), static_cast<std::ptrdiff_t>(index));
    entries_.erase(first, std::next(first, static_cast<std::ptrdiff_t>(count)));
}

}  // namespace zeljixo
