#include <io.h>
#include <windows.h>

#include <algorithm>

#include "runtime/kernel/logging/logging_appender.h"

namespace qxrt {
namespace {

// The console behind a stream; null when the stream goes to a file or a pipe.
HANDLE consoleOf(std::FILE* stream) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
    return handle;
}

}  // namespace

bool StreamSink::writeText(std::u16string_view text) {
    const HANDLE console = consoleOf(stream_);
    if (!console) return false;
    // What the stream already holds goes first.
    std::fflush(stream_);
    const auto* units = reinterpret_cast<const wchar_t*>(text.data());
    std::size_t left = text.size();
    while (left > 0) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 16384));
        DWORD written = 0;
        if (!::WriteConsoleW(console, units, chunk, &written, nullptr) || written == 0) break;
        units += written;
        left -= written;
    }
    return true;
}

}  // namespace qxrt
