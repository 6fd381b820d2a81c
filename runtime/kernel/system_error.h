// The system's text of an error code, for the reasons that the runtime's
// Windows parts give (system_error_windows.cpp; the kernel, the cradle and the
// TCP module each build it in).
#pragma once

#include <cstdint>
#include <string>

namespace qxrt {

// One line without the sentence's final period; "error <code>" when the
// system has no text for the code.
std::string systemErrorText(std::uint32_t code);

}  // namespace qxrt
