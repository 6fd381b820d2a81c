// The words of the merge: what is an option, when the word after it is its
// value, which options are the same, and the keywords the merge acts on. The
// rules hold for the vector and the command line alike, so they take any
// sequence of words (size() and text(index)).
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>

namespace zeljixo {

// A word that begins with '-' is an option, unless it holds a blank: such a
// word ("-nonews -memsize 1G") is never an option's name, so it is a value.
bool isOption(const char* word);

// Words are equal when they have the same length and the same letters without
// regard to case; the word looked for serves as the keyword.
bool equalWords(const char* word, const char* lookedFor);

// The keywords of the merge.
bool isOptionFileKeyword(const char* word);  // -GRIDCONFIG
bool isQxPathKeyword(const char* word);      // -QXPATH, -GRIDLIBPATH
bool isEchoKeyword(const char* word);        // -VERBOSE, -GENERIC
bool isPasswordOption(const char* word);     // -METAPASS, -GRIDPASSWORD
// "-set", spelled exactly as the start-up scan knows it.
bool isSetOption(const char* word);

// Where the password begins in a word that carries one after its option's
// name ("-METAPASS=secret": after the '='); nullopt for any other word.
std::optional<std::size_t> passwordInWord(const char* word);

// How many words name the option at index: "-set NAME VALUE" sets one
// variable of many, so its NAME belongs to what it is known by; any other
// option is its word alone.
template <typename Words>
std::size_t keyLength(const Words& words, std::size_t index) {
    return isSetOption(words.text(index)) && index + 1 < words.size() ? 2 : 1;
}

// The option at index has a value when a word follows its name and is not an
// option. The word after a password option is its value whatever it holds, so
// that a password that begins with '-' is never taken for an option, and
// never shown as one.
template <typename Words>
bool hasValue(const Words& words, std::size_t index) {
    const std::size_t at = index + keyLength(words, index);
    return at < words.size() && (isPasswordOption(words.text(index)) || !isOption(words.text(at)));
}

// The value that a password option written without one (the last word of
// the file or of the command line) stands with where other words follow it
// in the vector: the word after a password option is its value whatever it
// holds, so without this one it would take the next option for its password.
// The kernel reads an empty value as it reads a missing one.
inline constexpr const char* kEmptyPassword = "";

// The option's words with its value.
template <typename Words>
std::size_t unitLength(const Words& words, std::size_t index) {
    return keyLength(words, index) + (hasValue(words, index) ? 1 : 0);
}

// Where the next option or lone word begins after the one at index: an
// option is taken with its words and its value, never examined word by word.
template <typename Words>
std::size_t nextUnit(const Words& words, std::size_t index) {
    return index + (isOption(words.text(index)) ? unitLength(words, index) : 1);
}

// Words held as C strings (the command line, the settled vector).
struct WordSpan {
    std::span<char* const> words;
    std::size_t size() const { return words.size(); }
    const char* text(std::size_t index) const { return words[index]; }
};

// The options at a's index i and b's index j are the same when their words
// are equal and, for -set, their NAMEs are the same bytes (as the start-up
// scan compares them).
template <typename WordsA, typename WordsB>
bool sameOption(const WordsA& a, std::size_t i, const WordsB& b, std::size_t j) {
    const std::size_t length = keyLength(a, i);
    if (length != keyLength(b, j) || !equalWords(a.text(i), b.text(j))) return false;
    return length == 1 || std::strcmp(a.text(i + 1), b.text(j + 1)) == 0;
}

}  // namespace zeljixo
