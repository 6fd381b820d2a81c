// Folding the option file's duplicates: every option of the file stands once,
// at the place of its first appearance, with the value (or the lack of one)
// of its last appearance. Words that are neither options nor values keep
// their order; entry 0, the program name, is never compared.
#pragma once

#include "qxext/src/option_list.h"

namespace zeljixo {

void foldDuplicates(OptionList& list);

}  // namespace zeljixo
