// The merged argument vector itself: room for the command line's words + 642
// entries, zero-filled, from the standard heap; entry 0 and the words of the
// option file are heap copies, the command-line words the command line's own
// strings. It lives until the process ends.
#pragma once

#include <cstddef>

#include "qxext/src/option_list.h"

namespace zeljixo {

// room zero-filled entries, or null when the memory cannot be had.
char** makeArgumentStorage(std::size_t room);

// Fills storage (room for list.room() entries) with the list's entries,
// copying those that want a copy. When a copy cannot be made, the copies
// already made are released, storage is zero-filled again and the result is
// false: the vector never holds a missing entry.
// copy makes the copies (tests make it fail).
using WordCopier = char* (*)(const char* word);
bool fillArgumentStorage(char** storage, const OptionList& list, WordCopier copy);
bool fillArgumentStorage(char** storage, const OptionList& list);

// Releases storage that was never handed out (no copies in it).
void releaseArgumentStorage(char** storage);

}  // namespace zeljixo
