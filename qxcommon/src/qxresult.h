// The listing of a parsed command line: every set, option and value of the
// kernel's parse result, one log line each, with the values of the options
// the caller names hidden. Not tied to any program's options: the caller
// passes the message codes, the ids to hide, the logger and the level.
#pragma once

#include <cstdint>

#include "qx/argv.h"
#include "qx/logging.h"
#include "qx/types.h"

namespace zeljixo {

// Shown in place of a hidden value.
inline constexpr char16_t kMaskedValueText[] = u"********";

// sets: a list of parse results ending with a null entry; null logs nothing.
// A set line is setLineCode with the set's id and name, an option line
// optionLineCode with the option's id and name, and a value line the kernel's
// value-line code with the value's number and its text, or the mask when the
// option's id is one of the first maskedCount entries of maskedIds. Names and
// values show with their control characters escaped (kernelapi/shown_text.h).
// Every line goes out at level, under the logger's level test.
void logArgvResult(QxArgvSet* const* sets, MessageCode setLineCode, MessageCode optionLineCode,
                   std::int32_t maskedCount, const std::uint32_t* maskedIds, QxLogger* logger,
                   std::int32_t level);

}  // namespace zeljixo
