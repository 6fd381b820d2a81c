// Record files on Windows: a handle, written through the system-call table.
// Records end as lines of Windows text files do.
#include <utility>

#include "runtime/fileio/native_path_windows.h"
#include "runtime/fileio/output_file.h"

namespace qxfile {
namespace {

HANDLE asHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

const std::string_view kRecordEnd = "\r\n";

OutputFile OutputFile::create(const std::string& native) {
    const SystemCalls& calls = systemCalls();
    // The entry itself is opened, never what a link there names; the file
    // is emptied only once the handle shows that it is a plain file.
    OwnedHandle file(calls.createFile(widePathOf(native).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return OutputFile(kClosed);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!calls.getFileInformationByHandle(file.get(), &information)) return OutputFile(kClosed);
    if (isLink(information.dwFileAttributes)) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return OutputFile(kClosed);
    }
    if (!calls.setEndOfFile(file.get())) return OutputFile(kClosed);
    return OutputFile(reinterpret_cast<Handle>(file.release()));
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

bool OutputFile::write(std::string_view bytes) { return writeAll(asHandle(handle_), bytes); }

bool OutputFile::close() {
    if (handle_ == kClosed) return true;
    return systemCalls().closeHandle(asHandle(std::exchange(handle_, kClosed))) != 0;
}

}  // namespace qxfile
