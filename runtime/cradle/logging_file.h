// LOGCONFIGLOC: a logging configuration that the user names on the command
// line, handed to the kernel's logging system before the main routine runs.
#pragma once

#include <string>

#include "qx/kernel.h"

namespace qxcradle {

// Reads the file and configures the logging system from its text. A file
// that cannot be read (also one that is no regular file, or larger than a
// megabyte), or a kernel without a logging system, is told in one line on
// standard error; the run goes on either way.
void configureLoggingFromFile(QxKernel* kernel, const std::string& path);

}  // namespace qxcradle
