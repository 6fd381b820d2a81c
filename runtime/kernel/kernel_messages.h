// The kernel's own messages: the statuses of the runtime (codes of the
// families 0x803F..., 0x807F..., 0x80BF...) with their English texts.
#pragma once

#include <optional>
#include <string_view>

#include "qx/types.h"

namespace qxrt {

// The English text of one of the kernel's codes, read by the formatter with
// the conversions it holds.
std::optional<std::u16string_view> kernelMessageText(StatusCode code);

// The line for a code that has no text anywhere: "Message 0x82FFEFFF has no text."
std::u16string unknownCodeLine(StatusCode code);

}  // namespace qxrt
