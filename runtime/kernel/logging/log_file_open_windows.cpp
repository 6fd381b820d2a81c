/*
 * Opens the log file through the wide-character call, so that a UTF-8 path works whatever the
 * process's code page.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "runtime/kernel/logging/log_file_open.h"
#include "runtime/kernel/utf.h"

namespace qxrt {

int openLogFileDescriptor(const std::string& path, int& error) {
    const std::u16string wide = utf8ToUtf16(path);
    // Without _O_BINARY the C runtime would turn each "\n" into "\r\n".
    const int descriptor = ::_wopen(reinterpret_cast<const wchar_t*>(wide.c_str()),
                                    _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                                    _S_IREAD | _S_IWRITE);
    if (descriptor < 0) error = errno;
    return descriptor;
}

}  // namespace qxrt
