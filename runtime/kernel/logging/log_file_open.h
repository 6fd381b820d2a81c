// Opening a log file for appending, by its UTF-8 path: a descriptor, or -1
// with the system's error number (log_file_open_*.cpp).
#pragma once

#include <string>

namespace qxrt {

int openLogFileDescriptor(const std::string& path, int& error);

}  // namespace qxrt
