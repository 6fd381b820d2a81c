// The argument vector while the option file and the command line are merged
// into it: entry 0 the program name, then the words, with the notions the
// merge works with (an option, its value, equal words).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace zeljixo {

// A word begins with '-' when it is an option.
bool isOption(const char* word);

// Words are equal when they have the same length and the same letters without
// regard to case; the word looked for serves as the keyword.
bool equalWords(const char* word, const char* lookedFor);

// The keywords of the merge.
bool isOptionFileKeyword(const char* word);  // -GRIDCONFIG
bool isQxPathKeyword(const char* word);      // -QXPATH, -GRIDLIBPATH
bool isEchoKeyword(const char* word);        // -VERBOSE, -GENERIC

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

    // The entry after an option is its value when it exists and is not an
    // option itself.
    bool hasValue(std::size_t index) const;

    // The first entry in [from, to) equal to word.
    std::optional<std::size_t> findEqual(const char* word, std::size_t from,
                                         std::size_t to) const;
    std::optional<std::size_t> findEqual(const char* word) const {
        return findEqual(word, 1, size());
    }

    // Adding fails, and changes nothing, when the room is used up.
    [[nodiscard]] bool append(OptionEntry entry);
    [[nodiscard]] bool insert(std::size_t index, OptionEntry entry);
    void replace(std::size_t index, OptionEntry entry) { entries_[index] = entry; }
    void remove(std::size_t index);

private:
    std::vector<OptionEntry> entries_;
    std::size_t room_;
};

}  // namespace zeljixo
