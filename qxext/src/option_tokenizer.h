// The words of an option file. Words are separated by blanks, tabs and line
// ends (LF, CR, or CR LF as one); a quote ("...", '...' or (...)) groups words into one, quotes
// included; /* ... */ comments are dropped; there are no line comments and no
// escapes. The keywords -QXPATH and -GRIDLIBPATH take the next word as the
// value of QXPATH instead of entering the vector, and -VERBOSE or -GENERIC
// ask for the echo of the merged vector.
//
// The tokeniser is fed one byte at a time, so that it reads a file, a string
// or a fuzzer's input alike. What it finds is kept, not applied: the caller
// applies it once the whole file has been taken.
//
// Limits: a word holds at most 4095 characters (the token buffer of 4096
// bytes with its terminator) and a file gives at most 641 entries (the
// vector's room beyond the command line's own words). A file that breaks
// either limit is refused as a whole, as one that cannot be read, rather
// than cut short or half taken.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeljixo {

inline constexpr std::size_t kTokenBufferSize = 4096;
inline constexpr std::size_t kMaxTokenLength = kTokenBufferSize - 1;
inline constexpr std::size_t kMaxOptionFileEntries = 641;

// What an option file contributes.
struct OptionFileWords {
    std::vector<std::string> entries;
    std::optional<std::string> qxPath;  // the last value given for QXPATH
    bool echo = false;                  // -VERBOSE or -GENERIC seen
};

enum class TokenizerVerdict { fine, tokenTooLong, tooManyEntries };

class OptionTokenizer {
public:
    // Takes the next byte; false once the file is refused (the rest need not
    // be fed).
    bool take(char c);
    // The end of the file.
    void finish();

    TokenizerVerdict verdict() const { return verdict_; }
    const OptionFileWords& words() const { return words_; }
    OptionFileWords takeWords() { return std::move(words_); }

private:
    void takeInComment(char c);
    void takeInQuote(char c);
    void takeOutside(char c);
    void addToToken(char c);
    void openComment();
    void endQuotedToken();
    void endTokenAtSeparator();
    void appendEntry(std::string text);

    std::string token_;
    char closer_ = 0;  // the character that ends the quote in progress, 0 outside
    bool qxPathPending_ = false;
    bool inComment_ = false;
    bool starInComment_ = false;  // the last character inside the comment was '*'
    bool afterCarriageReturn_ = false;
    TokenizerVerdict verdict_ = TokenizerVerdict::fine;
    OptionFileWords words_;
};

// The words of a whole text, with the tokeniser's verdict.
struct TokenizedText {
    TokenizerVerdict verdict;
    OptionFileWords words;
};
TokenizedText tokenizeOptionText(std::string_view text);

}  // namespace zeljixo
