// Reading an option file from disk, through the operating-system seam.
#include <cstdio>

#include "platform/platform.h"
#include "qxext/src/option_file.h"

namespace zeljixo {
namespace {

OptionFileReading readingOf(OptionTokenizer& tokenizer) {
    // Words already split off are dropped on a refusal: takeWords() is reached only with a fine
    // verdict.
    if (tokenizer.verdict() != TokenizerVerdict::fine) return OptionFileReading::refused();
    return {OptionFileState::taken, tokenizer.takeWords(), {}};
}

// What becomes of a file that the seam would not open for reading.
OptionFileReading notRead(platform::FileRefusal refusal, OptionFileOrigin origin) {
    using platform::FileRefusal;
    switch (refusal) {
        // The only call comes without an open file, so none counts as not opened too.
        case FileRefusal::none:
        case FileRefusal::cannotOpen: return {OptionFileState::notOpened, {}, {}};
        case FileRefusal::notRegular:
            // Only a default file gets a reason text here; a named one is plainly unreadable.
            if (origin == OptionFileOrigin::named) return {OptionFileState::unreadable, {}, {}};
            return {OptionFileState::untrusted, {}, "it is not a regular file"};
        case FileRefusal::othersOwn: return {OptionFileState::untrusted, {}, "it belongs to another user"};
        case FileRefusal::othersMayWrite:
            return {OptionFileState::untrusted, {}, "group or others may write it"};
    }
    return {OptionFileState::notOpened, {}, {}};
}

}  // namespace

OptionFileReading readOptionFile(const char* name, OptionFileOrigin origin) {
    // Must stay in scope while file is used, since file is only borrowed from it.
    const platform::ConfigurationFile opened =
        platform::openConfigurationFile(name, origin == OptionFileOrigin::byDefault);
    if (!opened.file) return notRead(opened.refusal, origin);
    std::FILE* file = opened.file.get();
    OptionTokenizer tokenizer;
    // c is an int so that a byte of 0xFF is not mistaken for EOF.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (!tokenizer.take(static_cast<char>(c))) return OptionFileReading::refused();
    }
    // fgetc returns EOF on a read error too; without this check a file cut short would be taken as
    // whole.
    if (std::ferror(file)) return {OptionFileState::unreadable, {}, {}};
    tokenizer.finish();
    return readingOf(tokenizer);
}

}  // namespace zeljixo
