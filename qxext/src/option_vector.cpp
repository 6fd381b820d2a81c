#include "qxext/src/option_vector.h"

#include <cstdlib>

#include "kernelapi/text.h"

namespace zeljixo {
namespace {

// Undoes the first made entries of a fill that failed.
void releaseCopies(char** storage, const OptionList& list, std::size_t made) {
    for (std::size_t i = 0; i < made; ++i) {
        if (list[i].copied) std::free(storage[i]);
        storage[i] = nullptr;
    }
}

}  // namespace

char** makeArgumentStorage(std::size_t room) {
    return static_cast<char**>(std::calloc(room, sizeof(char*)));
}

bool fillArgumentStorage(char** storage, const OptionList& list) {
    return fillArgumentStorage(storage, list, dupArgString);
}

bool fillArgumentStorage(char** storage, const OptionList& list, WordCopier copy) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const OptionEntry& entry = list[i];
        // Words taken in place are the command line's own, writable strings.
        storage[i] = entry.copied ? copy(entry.text) : const_cast<char*>(entry.text);
        if (storage[i] == nullptr) {
            releaseCopies(storage, list, i);
            return false;
        }
    }
    return true;
}

void releaseArgumentStorage(char** storage) { std::free(storage); }

}  // namespace zeljixo
