#include "qxext/src/option_tokenizer.h"

#include <utility>

#include "qxext/src/option_words.h"

namespace zeljixo {
namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The character that closes a quote opened by c, or 0 when c opens none.
char quoteCloser(char c) {
    switch (c) {
        case '"': return '"';
        case '\'': return '\'';
        case '(': return ')';
        default: return 0;
    }
}

}  // namespace

bool OptionTokenizer::take(char c) {
    if (verdict_ != TokenizerVerdict::fine) return false;
    // CR LF is one line end, as a file read in text mode gives it: the line
    // feed after a carriage return is dropped (the carriage return already
    // ended the word, or stands as the blank in a quote).
    const bool lineFeedOfCrLf = c == '\n' && afterCarriageReturn_;
    afterCarriageReturn_ = c == '\r';
    if (lineFeedOfCrLf) return true;
    if (inComment_) {
        takeInComment(c);
    } else if (closer_ != 0) {
        takeInQuote(c);
    } else {
        takeOutside(c);
    }
    return verdict_ == TokenizerVerdict::fine;
}

void OptionTokenizer::finish() {
    if (verdict_ != TokenizerVerdict::fine) return;
    // A comment needs no closing; a word in an unclosed quote is dropped; a
    // QXPATH value still pending sets nothing.
    if (!inComment_ && closer_ == 0) endTokenAtSeparator();
    token_.clear();
    closer_ = 0;
}

void OptionTokenizer::takeInComment(char c) {
    if (starInComment_ && c == '/') {
        inComment_ = false;
        starInComment_ = false;
        return;
    }
    starInComment_ = c == '*';
}

void OptionTokenizer::takeInQuote(char c) {
    addToToken(isSeparator(c) ? ' ' : c);
    if (c == closer_ && verdict_ == TokenizerVerdict::fine) endQuotedToken();
}

void OptionTokenizer::takeOutside(char c) {
    if (isSeparator(c)) {
        endTokenAtSeparator();
    } else if (c == '*' && !token_.empty() && token_.back() == '/') {
        openComment();
    } else {
        addToToken(c);
        closer_ = quoteCloser(c);
    }
}

void OptionTokenizer::addToToken(char c) {
    if (token_.size() >= kMaxTokenLength) {
        verdict_ = TokenizerVerdict::tokenTooLong;
        return;
    }
    token_.push_back(c);
}

// The characters before the '/' go to the vector as they are: no keyword
// test, and not as a pending QXPATH value, which stays pending.
void OptionTokenizer::openComment() {
    token_.pop_back();
    if (!token_.empty()) appendEntry(std::exchange(token_, {}));
    inComment_ = true;
    starInComment_ = false;
}

// A word ended by its closing character gets no keyword test. As the value of
// QXPATH it loses its first and last character: for a word that begins with
// its opening character, the text between the quotes.
void OptionTokenizer::endQuotedToken() {
    closer_ = 0;
    std::string text = std::exchange(token_, {});
    if (qxPathPending_) {
        qxPathPending_ = false;
        words_.qxPath = text.substr(1, text.size() - 2);
        return;
    }
    appendEntry(std::move(text));
}

void OptionTokenizer::endTokenAtSeparator() {
    if (token_.empty()) return;
    std::string text = std::exchange(token_, {});
    if (isQxPathKeyword(text.c_str())) {
        qxPathPending_ = true;
        return;
    }
    if (isEchoKeyword(text.c_str())) words_.echo = true;
    if (qxPathPending_) {
        qxPathPending_ = false;
        words_.qxPath = std::move(text);
        return;
    }
    appendEntry(std::move(text));
}

void OptionTokenizer::appendEntry(std::string text) {
    if (words_.entries.size() >= kMaxOptionFileEntries) {
        verdict_ = TokenizerVerdict::tooManyEntries;
        return;
    }
    words_.entries.push_back(std::move(text));
}

TokenizedText tokenizeOptionText(std::string_view text) {
    OptionTokenizer tokenizer;
    for (char c : text) {
        if (!tokenizer.take(c)) break;
    }
    tokenizer.finish();
    return {tokenizer.verdict(), tokenizer.takeWords()};
}

}  // namespace zeljixo
