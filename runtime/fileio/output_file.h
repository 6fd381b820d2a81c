// A file that the module writes records to, in the system's own calls
// (output_file_*.cpp). A failed call leaves the reason in lastSystemError().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qxfile {

class OutputFile {
public:
    // Creates the file, or empties the one there; a link in its place is
    // refused, never followed. Check isOpen().
    static OutputFile create(const std::string& native);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    ~OutputFile() { close(); }

    bool isOpen() const { return handle_ != kClosed; }
    // Writes all of the bytes, across short writes and interruptions.
    bool write(std::string_view bytes);
    // False when the close reports a failure (data that could not be written
    // back); the file is closed either way.
    bool close();

private:
    // A descriptor on POSIX, a HANDLE on Windows; -1 is neither.
    using Handle = std::intptr_t;
    static constexpr Handle kClosed = -1;
    explicit OutputFile(Handle handle) : handle_(handle) {}
    Handle handle_;
};

// What ends each record: the line end of the system's text files.
extern const std::string_view kRecordEnd;

}  // namespace qxfile
