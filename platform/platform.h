// The operating-system seam of the start-up code: what the kernel search, the
// failure reporting, the console entry, the option file and the password
// prompt need of the operating system, and nothing more. The calls keep the
// shape of the Windows calls they stand for (a last error code, a message for
// a code, a self-closing message box driven by a thread timer), so that the
// start-up code reads the same on every system. platform_posix.cpp and
// message_box_posix.cpp are its POSIX form, platform_windows.cpp and
// message_box_windows.cpp its Windows form; the build takes one of the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeljixo::platform {

// --- libraries --------------------------------------------------------------

using LibraryHandle = void*;

// Loads the library at path; null on failure, with the last error set. A file
// that does not exist fails with the system's code for that (ENOENT here); a
// file that exists but cannot be loaded fails with a code of its own whose
// system message is the loader's account of the failure.
LibraryHandle loadLibrary(std::u16string_view path);
// The address of an exported symbol; null, with the last error set, if absent.
void* findSymbol(LibraryHandle library, const char* name);
bool freeLibrary(LibraryHandle library);

// --- errors -----------------------------------------------------------------

// The code of the last failure of a seam call on this thread; 0 for none.
std::uint32_t lastError();
void setLastError(std::uint32_t code);
// The system's one-line message for a code, without a line end; empty when the
// system has none. For the code of the last loader failure it is the loader's
// own text of that failure. On Windows it is FormatMessageA's text as it comes
// on one line, so a sentence ends in a period and a blank.
std::string systemMessage(std::uint32_t code);

// --- memory -----------------------------------------------------------------

// The heap of the short-lived start-up buffers and of the boot-options block.
// Null when the memory cannot be had.
void* allocateHeap(std::size_t bytes, bool zeroFill = false);
void freeHeap(void* block);

// --- text -------------------------------------------------------------------

// Strict conversions: malformed input (a bad UTF-8 sequence, a lone surrogate)
// gives nullopt.
std::optional<std::u16string> utf8ToUtf16(std::string_view text);
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

// Paths, command-line words and variable values are bytes on this system,
// and the start-up code hands them on as they are, whatever they hold. In
// UTF-16 a byte that is not part of valid UTF-8 stands as the lone surrogate
// U+DC80 + (byte - 0x80), which turns back into that byte; valid UTF-8
// converts as usual. So no path is ever lost, or swapped for another.
std::u16string nativeToWide(std::string_view bytes);
// nullopt for a lone surrogate that stands for no byte.
std::optional<std::string> wideToNative(std::u16string_view text);

// --- environment ------------------------------------------------------------

std::optional<std::string> getEnvironment(const char* name);
// A null value removes the variable.
bool setEnvironment(const char* name, const char* value);

enum class ValueState { notSet, fits, tooLong };
struct WideValue {
    ValueState state;
    std::size_t length;  // in code units, without the terminator; 0 unless it fits
};
// Reads a variable as UTF-16 into buffer with a terminator. A value that does
// not fit with its terminator leaves the buffer untouched (tooLong).
WideValue getEnvironmentWide(std::u16string_view name, std::span<char16_t> buffer);
bool setEnvironmentWide(std::u16string_view name, std::u16string_view value);

// --- configuration files ----------------------------------------------------

// Why a configuration file is not read.
enum class FileRefusal {
    none,
    cannotOpen,      // missing, or not open for reading
    notRegular,      // a FIFO, a device or a directory: reading it could block or never end
    othersOwn,       // it belongs to another user (root aside)
    othersMayWrite,  // group or others may write it
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

struct ConfigurationFile {
    FileHandle file;  // open for reading in text mode when refusal is none
    FileRefusal refusal;
};

// Opens a configuration file without blocking; it must be a regular file.
// mustBeTrusted: a file that the user did not name (found in the current
// directory, which may be shared) must also be the user's own and writable by
// nobody else, as an ssh client requires of its files.
ConfigurationFile openConfigurationFile(const char* path, bool mustBeTrusted);

// --- the program ------------------------------------------------------------

// The full path of the running program's file; empty when it cannot be had.
std::u16string programPath();
#if defined(_WIN32)
// The directory separator of this system's paths.
inline constexpr char16_t kPathSeparator = u'\\';
// The suffix of a loadable library's file name.
inline constexpr std::u16string_view kLibrarySuffix = u".dll";
#else
inline constexpr char16_t kPathSeparator = u'/';
inline constexpr std::u16string_view kLibrarySuffix = u".so";
#endif

// --- console ----------------------------------------------------------------

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, so that no file the program opens later takes one of their places:
// a log file that became descriptor 1 would receive the console's lines.
// Called first thing at start; the error console still treats a standard
// error that was closed then as closed.
void fillClosedStandardDescriptors();

// Where start-up failures are written: the standard error when it is open,
// else the console device, opened for this use and closed with the object.
class ErrorConsole {
public:
    static ErrorConsole open();
    ErrorConsole(ErrorConsole&& other) noexcept;
    ErrorConsole& operator=(ErrorConsole&&) = delete;
    ErrorConsole(const ErrorConsole&) = delete;
    ~ErrorConsole();

    bool usable() const { return handle_ != kNoHandle; }
    // Writes all bytes (one write as far as the caller is concerned).
    bool write(std::span<const char> bytes) const;

private:
    // A descriptor on POSIX, a HANDLE on Windows; -1 is neither.
    using Handle = std::intptr_t;
    static constexpr Handle kNoHandle = -1;
    ErrorConsole(Handle handle, bool owned) : handle_(handle), owned_(owned) {}
    Handle handle_;
    bool owned_;
};

// The standard output and input, for the password prompt.
bool writeStandardOutput(std::span<const char> bytes);
// The number of bytes read (0 at the end of the input), nullopt on failure.
std::optional<std::size_t> readStandardInput(std::span<char> buffer);
// Turns the echo of typed characters on the standard input on or off.
bool setConsoleEcho(bool on);

// While it lives, characters typed on the standard input are not echoed.
// The input's settings come back when it ends, and also when a signal ends
// the program meanwhile (Ctrl-C, a hang-up, a termination request), so that
// no terminal is left without echo. An input that is not a terminal is
// left alone. One at a time.
class EchoSuppression {
public:
    EchoSuppression();
    ~EchoSuppression();
    EchoSuppression(const EchoSuppression&) = delete;
    EchoSuppression& operator=(const EchoSuppression&) = delete;

    // True when the echo was turned off.
    bool active() const { return active_; }

private:
    bool active_ = false;
};

// --- event log --------------------------------------------------------------

using EventSource = void*;
// Event types.
inline constexpr std::uint16_t kEventError = 1;
inline constexpr std::uint16_t kEventWarning = 2;
inline constexpr std::uint16_t kEventInformation = 4;

// Who an event is recorded for: by name on POSIX, by security identifier
// (the SID's bytes) on Windows.
struct UserIdentity {
    std::string name;
    std::vector<std::byte> securityId;
};
// The user the process runs as; nullopt when the system cannot say.
std::optional<UserIdentity> currentUser();

// server: null for the local computer. Null when the source cannot be had.
EventSource registerEventSource(const char* server, const char* sourceName);
bool deregisterEventSource(EventSource source);

struct EventHeader {
    std::uint16_t type;
    std::uint16_t category;
    std::uint32_t eventId;
    const UserIdentity* user;  // null: recorded without a user
};
bool reportEvent(EventSource source, const EventHeader& header,
                 std::span<const char* const> strings, std::span<const std::byte> data);
bool reportEventWide(EventSource source, const EventHeader& header,
                     std::span<const char16_t* const> strings, std::span<const std::byte> data);

// --- message box ------------------------------------------------------------

// A timer routine: window, message, timer id, time (all unused by the system).
using TimerRoutine = void (*)(void* window, std::uint32_t message, std::uintptr_t timerId,
                              std::uint32_t time);
// A timer of this thread without a window: its routine runs from within the
// thread's message loop (here: the wait of the message box) every interval.
// Returns the timer's id, 0 on failure.
std::uintptr_t setThreadTimer(std::uint32_t milliseconds, TimerRoutine routine);
bool killThreadTimer(std::uintptr_t timerId);
// Asks the thread's current message loop to end.
void postQuitMessage(int exitCode);
// Removes a waiting quit message; true when there was one.
bool removeQuitMessage();

inline constexpr std::uint32_t kMessageBoxInformation = 0x40;
inline constexpr std::uint32_t kUserDefaultLanguage = 0x400;
inline constexpr int kMessageBoxOk = 1;
// Shows text and caption to the user and waits until the user confirms or a
// quit message ends the wait. Returns kMessageBoxOk when confirmed, 0 when the
// box could not be shown; a box ended by a quit message gives 0 on POSIX and
// what the system's box gives on Windows. On POSIX the box is the controlling
// terminal: the text, then a wait for Enter.
int showMessageBox(std::string_view text, std::string_view caption, std::uint32_t style,
                   std::uint32_t language);

}  // namespace zeljixo::platform
