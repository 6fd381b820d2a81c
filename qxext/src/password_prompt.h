// The console prompt for a password given as _PROMPT_: a catalog message
// as the prompt, one line read with the echo off, handed back as UTF-16.
#pragma once

#include <cstdint>

#include "qx/types.h"
#include "qxext/src/request_record.h"

namespace zeljixo {

// count: the buffer's capacity in units on entry, the characters stored
// (terminator not counted) on success.
StatusCode promptPassword(RequestRecord* record, char16_t* buffer, std::int64_t* count,
                          MessageCode prompt);

}  // namespace zeljixo
