// The built-in logging configuration, handed to the kernel's logging system
// when it has none: information lines go to the console as the bare message,
// every other level as "%6p:%m".
#pragma once

#include <cstdint>
#include <string_view>

#include "qx/logging.h"
#include "qx/types.h"

namespace zeljixo {

// The configuration text (XML, 8-bit ASCII, one line), without its NUL.
std::string_view builtInLoggingConfig();

// The three routines the logging system calls while it runs configure.
StatusCode openLoggingConfig(LoggingConfigSource* source);
StatusCode describeLoggingConfig(LoggingConfigSource* source, void* a2, void* a3, void* a4,
                                 void* a5, std::int32_t* kind);
StatusCode getLoggingConfig(LoggingConfigSource* source, const char** text, std::int64_t* length);

// A zero-filled source whose routine table holds the three routines above.
LoggingConfigSource builtInLoggingConfigSource();

}  // namespace zeljixo
