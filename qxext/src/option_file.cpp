#include "qxext/src/option_file.h"

#include <cstdio>
#include <memory>

#include "qxext/src/option_list.h"

namespace zeljixo {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

OptionFileReading refusedReading() { return {OptionFileState::refused, {}}; }

OptionFileReading readingOf(OptionTokenizer& tokenizer) {
    if (tokenizer.verdict() != TokenizerVerdict::fine) return refusedReading();
    return {OptionFileState::taken, tokenizer.takeWords()};
}

ChosenOptionFile optionFileError() { return {true, {}}; }

ChosenOptionFile readNamedFile(const char* name, const OptionFileReader& read) {
    OptionFileReading reading = read(name);
    if (reading.state != OptionFileState::taken) return optionFileError();
    return {false, std::move(reading.words)};
}

// The default files: one that cannot be opened or read is as if it were not
// there (a directory of that name opens on this system but does not read);
// one beyond the limits is refused, as a named one is.
ChosenOptionFile readDefaultFile(const OptionFileReader& read) {
    for (const char* name : {"ZELJIXO.CFG", "zeljixo.cfg"}) {
        OptionFileReading reading = read(name);
        if (reading.state == OptionFileState::taken) return {false, std::move(reading.words)};
        if (reading.state == OptionFileState::refused) return optionFileError();
    }
    return {};
}

}  // namespace

OptionFileReading readOptionFile(const char* name) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name, "r"));
    if (!file) return {OptionFileState::notOpened, {}};
    OptionTokenizer tokenizer;
    for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
        if (!tokenizer.take(static_cast<char>(c))) return refusedReading();
    }
    if (std::ferror(file.get())) return {OptionFileState::unreadable, {}};
    tokenizer.finish();
    return readingOf(tokenizer);
}

OptionFileReading readOptionText(std::string_view content) {
    TokenizedText tokenized = tokenizeOptionText(content);
    if (tokenized.verdict != TokenizerVerdict::fine) return refusedReading();
    return {OptionFileState::taken, std::move(tokenized.words)};
}

ChosenOptionFile chooseAndReadOptionFile(std::span<char* const> words,
                                         const OptionFileReader& read) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!isOptionFileKeyword(words[i])) continue;
        // The word after it names the file, whatever that word holds.
        if (i + 1 == words.size()) return optionFileError();
        return readNamedFile(words[i + 1], read);
    }
    return readDefaultFile(read);
}

}  // namespace zeljixo
