// Helpers of the tests of the option file and its merge with the command
// line: words written as one text, a command line as the process gets it, a
// list of an option file's words and the entries of a list read back, option
// files held in memory, what a stream received, and a QXPATH that the
// test may change.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qxext/src/option_file.h"
#include "qxext/src/option_list.h"

namespace zeljixo::testing {

// The words of text, split at blanks.
inline std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The words of text as mutable strings with a null after the last, as the
// process entry gets them.
class CommandLine {
public:
    explicit CommandLine(const std::string& text) : words_(split(text)) {
        for (std::string& word : words_) pointers_.push_back(word.data());
        pointers_.push_back(nullptr);
    }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    int argc() const { return static_cast<int>(words_.size()); }
    char** argv() { return pointers_.data(); }
    // Every word, without the null.
    std::span<char* const> words() const { return {pointers_.data(), words_.size()}; }
    bool owns(const char* word) const {
        return std::find(pointers_.begin(), pointers_.end() - 1, word) != pointers_.end() - 1;
    }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// An option list as the merge makes it from an option file: the program name,
// then the file's words (text split at blanks), with spare room beyond them.
class FileWordList {
public:
    explicit FileWordList(const std::string& text, std::size_t spare = 0,
                          const char* programName = "zeljixo")
        : words_(split(text)), list_(1 + words_.size() + spare) {
        EXPECT_TRUE(list_.append({programName, true}));
        for (const std::string& word : words_) EXPECT_TRUE(list_.append({word.c_str(), true}));
    }
    FileWordList(const FileWordList&) = delete;
    FileWordList& operator=(const FileWordList&) = delete;

    OptionList& list() { return list_; }

private:
    std::vector<std::string> words_;  // the list's file entries point into these
    OptionList list_;
};

// The entries of list from index from on, joined by blanks.
inline std::string joined(const OptionList& list, std::size_t from = 1) {
    std::string text;
    for (std::size_t i = from; i < list.size(); ++i) {
        text += (i > from ? " " : "") + std::string(list.text(i));
    }
    return text;
}

// Option files by name, read from memory: a name that is not there does not
// open, the content "<unreadable>" opens but fails to read, and a content that
// begins with "<another user's>" belongs to another user (the rest is read
// when the file is named). The readers it hands out share what it records, so
// they may outlive it.
class FakeFiles {
public:
    explicit FakeFiles(std::map<std::string, std::string> files)
        : state_(std::make_shared<State>(State{std::move(files), {}})) {}

    static constexpr std::string_view kOthers = "<another user's>";

    OptionFileReader reader() const {
        return [state = state_](const char* name, OptionFileOrigin origin) {
            state->opened.push_back(name);
            const auto found = state->files.find(name);
            if (found == state->files.end()) return OptionFileReading{OptionFileState::notOpened, {}, {}};
            std::string_view content = found->second;
            if (content == "<unreadable>") return OptionFileReading{OptionFileState::unreadable, {}, {}};
            if (content.starts_with(kOthers)) {
                if (origin == OptionFileOrigin::byDefault) {
                    return OptionFileReading{OptionFileState::untrusted, {}, "it belongs to another user"};
                }
                content.remove_prefix(kOthers.size());
            }
            return readOptionText(content);
        };
    }
    // The names the readers were asked for, in order.
    const std::vector<std::string>& opened() const { return state_->opened; }

private:
    struct State {
        std::map<std::string, std::string> files;
        std::vector<std::string> opened;
    };
    std::shared_ptr<State> state_;
};

// Everything written to a temporary file, which is closed.
inline std::string contentAndClose(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

// QXPATH as it was before the test, given back when it ends.
class SavedQxPath {
public:
    SavedQxPath() {
        if (const char* value = std::getenv("QXPATH")) saved_ = value;
    }
    ~SavedQxPath() {
        if (saved_) {
            ::setenv("QXPATH", saved_->c_str(), 1);
        } else {
            ::unsetenv("QXPATH");
        }
    }
    SavedQxPath(const SavedQxPath&) = delete;
    SavedQxPath& operator=(const SavedQxPath&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace zeljixo::testing
