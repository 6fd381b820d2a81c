/*
 * Splits a text into words in one pass from left to right, taking off quotes and backslashes as it
 * goes. The splitter keeps a position, the word being built and a flag that a word has begun.
 * Blanks and the end of the text close a word, while quoted parts add to it, so pre'mid'post is
 * one word. An unclosed quote or a trailing backslash gives an error and no words at all.
 */
#include "runtime/grid/shell_words.h"

namespace qxgrid {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The characters a backslash keeps inside double quotes.
bool escapableInDoubleQuotes(char c) { return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n'; }

class WordSplitter {
public:
    explicit WordSplitter(std::string_view text) : text_(text) {}

    ShellWords run() {
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (isBlank(c)) {
                endWord();
            } else if (c == '\'') {
                if (!singleQuoted()) return failure("a single quote is not closed");
            } else if (c == '"') {
                if (!doubleQuoted()) return failure("a double quote is not closed");
            } else if (c == '\\') {
                if (at_ == text_.size()) return failure("the text ends with a backslash");
                const char next = text_[at_++];
                // A joined line end adds nothing and does not begin a word, so one that stands
                // alone between blanks yields no empty word.
                if (next != '\n') append(next);
            } else {
                append(c);
            }
        }
        endWord();
        return {std::move(words_), {}};
    }

private:
    // A quoted empty text is a word of its own, so the word starts at the quote.
    void append(char c) {
        inWord_ = true;
        word_ += c;
    }
    void endWord() {
        // The flag decides, not the length: '' gives an empty word, a run of blanks gives none.
        if (inWord_) words_.push_back(std::move(word_));
        word_.clear();
        inWord_ = false;
    }

    bool singleQuoted() {
        inWord_ = true;
        const std::size_t end = text_.find('\'', at_);
        if (end == std::string_view::npos) return false;
        word_.append(text_.substr(at_, end - at_));
        at_ = end + 1;
        return true;
    }

    bool doubleQuoted() {
        inWord_ = true;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            // Before any other character the backslash stays, so "e\f" keeps both. One at the very
            // end of the text is added too, and the loop then ends with the quote unclosed.
            if (c == '\\' && at_ < text_.size() && escapableInDoubleQuotes(text_[at_])) {
                const char next = text_[at_++];
                if (next != '\n') word_ += next;
            } else {
                word_ += c;
            }
        }
        return false;
    }

    ShellWords failure(std::string why) { return {std::nullopt, std::move(why)}; }

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<std::string> words_;
    std::string word_;
    bool inWord_ = false;
};

}  // namespace

ShellWords splitShellWords(std::string_view text) { return WordSplitter(text).run(); }

}  // namespace qxgrid
