// The argument vector while the option file and the command line are merged
// into it: entry 0 the program name, then the words.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "qxext/src/option_words.h"

namespace zeljixo {

// One entry. Words of the option file (and the program name and the marker)
// are copied to the heap only when the vector is settled, so that a word that
// the merge removes again is never copied; command-line words are used in
// place.
struct OptionEntry {
    const char* text;
    bool copied;  // true: the final vector holds a heap copy of text

    bool operator==(const OptionEntry&) const = default;
};

class OptionList {
public:
    // room: the number of entries the final vector has room for.
    explicit OptionList(std::size_t room) : room_(room) {}

    std::size_t size() const { return entries_.size(); }
    std::size_t room() const { return room_; }
    const OptionEntry& operator[](std::size_t index) const { return entries_[index]; }
    const char* text(std::size_t index) const { return entries_[index].text; }
    const std::vector<OptionEntry>& entries() const { return entries_; }

    // The first option in [1, to) that is the same as words' option at
    // index. Only entries that begin an option are looked at, never a value.
    template <typename Words>
    std::optional<std::size_t> findSame(const Words& words, std::size_t index, std::size_t to) const {
        for (std::size_t i = 1; i < to && i < size(); i = nextUnit(*this, i)) {
            if (isOption(text(i)) && sameOption(*this, i, words, index)) return i;
        }
        return std::nullopt;
    }
    template <typename Words>
    std::optional<std::size_t> findSame(const Words& words, std::size_t index) const {
        return findSame(words, index, size());
    }

    // Adding fails, and changes nothing, when the room is used up.
    [[nodiscard]] bool append(OptionEntry entry);
    [[nodiscard]] bool insert(std::size_t index, OptionEntry entry);
    void replace(std::size_t index, OptionEntry entry) { entries_[index] = entry; }
    void remove(std::size_t index, std::size_t count = 1);

private:
    std::vector<OptionEntry> entries_;
    std::size_t room_;
};

}  // namespace zeljixo
