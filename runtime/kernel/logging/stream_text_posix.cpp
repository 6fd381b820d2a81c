#include "runtime/kernel/logging/logging_appender.h"

namespace qxrt {

// A terminal here takes the bytes of the session encoding.
bool StreamSink::writeText(std::u16string_view) { return false; }

}  // namespace qxrt
