#include "qxext/src/option_file.h"

#include "qxext/src/option_words.h"

namespace zeljixo {
namespace {

ChosenOptionFile optionFileError() { return {true, {}, {}}; }

ChosenOptionFile readNamedFile(const char* name, const OptionFileReader& read) {
    OptionFileReading reading = read(name, OptionFileOrigin::named);
    if (reading.state != OptionFileState::taken) return optionFileError();
    return {false, std::move(reading.words), {}};
}

// The default files: one that cannot be opened or read is as if it were not
// there, and so is one that is not to be trusted, which is named on standard
// error; one beyond the limits is refused, as a named one is.
ChosenOptionFile readDefaultFile(const OptionFileReader& read) {
    ChosenOptionFile chosen;
    for (const char* name : {"ZELJIXO.CFG", "zeljixo.cfg"}) {
        OptionFileReading reading = read(name, OptionFileOrigin::byDefault);
        if (reading.state == OptionFileState::untrusted) {
            chosen.notices.push_back(std::string("zeljixo: the option file ") + name + " is ignored: " + reading.why);
            continue;
        }
        if (reading.state == OptionFileState::taken) {
            chosen.words = std::move(reading.words);
            return chosen;
        }
        if (reading.state == OptionFileState::refused) {
            chosen.optionFileError = true;
            return chosen;
        }
    }
    return chosen;
}

}  // namespace

OptionFileReading readOptionText(std::string_view content) {
    TokenizedText tokenized = tokenizeOptionText(content);
    if (tokenized.verdict != TokenizerVerdict::fine) return OptionFileReading::refused();
    return {OptionFileState::taken, std::move(tokenized.words), {}};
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
