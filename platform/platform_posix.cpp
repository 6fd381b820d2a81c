// The seam on POSIX: dlopen for libraries, errno and the loader's text for
// errors, the environment, /proc/self/exe, the standard error or /dev/tty for
// the console, syslog for the event log, termios for the echo.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_calls_posix.h"

namespace zeljixo::platform {
namespace {

// POSIX gives the loader's failures no code; these stand in for them. Their
// system message is the loader's own text of the failure.
constexpr std::uint32_t kLibraryNotLoadable = ELIBBAD;
constexpr std::uint32_t kSymbolNotFound = ENOSYS;

struct ErrorState {
    std::uint32_t code = 0;
    std::uint32_t loaderCode = 0;  // the code of the last loader failure
    std::string loaderText;        // and the loader's text for it
};
thread_local ErrorState errorState;

// The loader's text names the file it failed on before its reason
// ("/x/qxmk.so: undefined symbol: qxBoot"). The failure text names the path
// tried anyway, so the reason alone is kept: it is not said twice, and a long
// path cannot push the reason out of the text. A text about another file (a
// library the file needs) is kept whole.
std::string reasonOnly(const char* text, std::string_view file) {
    std::string_view reason = text ? text : "";
    if (!file.empty() && reason.starts_with(file) && reason.substr(file.size()).starts_with(": ")) {
        reason.remove_prefix(file.size() + 2);
    }
    return std::string(reason);
}

void recordLoaderFailure(std::uint32_t code, std::string text) {
    errorState.code = code;
    errorState.loaderCode = code;
    errorState.loaderText = std::move(text);
}

// The name the loader knows a loaded library by.
std::string_view loadedName(LibraryHandle library) {
    struct link_map* map = nullptr;
    if (systemCalls().dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
    return map->l_name;
}

}  // namespace

// --- libraries ----------------------------------------------------------------

LibraryHandle loadLibrary(std::u16string_view path) {
    const auto file = wideToNative(path);
    if (!file) {
        setLastError(EILSEQ);
        return nullptr;
    }
    SystemCalls& calls = systemCalls();
    if (calls.checkLibraryImage(file->c_str()) == LibraryImage::cutShort) {
        recordLoaderFailure(kLibraryNotLoadable, std::string(kCutShortReason));
        return nullptr;
    }
    calls.dlerror();  // forget an earlier failure
    if (void* handle = calls.dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const std::string reason = reasonOnly(calls.dlerror(), *file);
    struct stat status {};
    if (calls.stat(file->c_str(), &status) != 0) {
        // Not there at all (or not reachable): the system's own code says why.
        setLastError(static_cast<std::uint32_t>(errno));
    } else {
        recordLoaderFailure(kLibraryNotLoadable, reason);
    }
    return nullptr;
}

void* findSymbol(LibraryHandle library, const char* name) {
    SystemCalls& calls = systemCalls();
    calls.dlerror();
    if (void* address = calls.dlsym(library, name)) return address;
    // The text goes with the loader's next call: it is copied first.
    const char* loaderText = calls.dlerror();
    const std::string text = loaderText ? loaderText : "";
    recordLoaderFailure(kSymbolNotFound, reasonOnly(text.c_str(), loadedName(library)));
    return nullptr;
}

bool freeLibrary(LibraryHandle library) {
    if (!library) return false;
    return systemCalls().dlclose(library) == 0;
}

// --- errors -------------------------------------------------------------------

std::uint32_t lastError() { return errorState.code; }
void setLastError(std::uint32_t code) { errorState.code = code; }

std::string systemMessage(std::uint32_t code) {
    if (code == errorState.loaderCode && !errorState.loaderText.empty()) {
        return errorState.loaderText;
    }
    // strerrordesc_np knows the codes the system has a text for and gives
    // null for the others, where strerror would make up "Unknown error N".
    const char* text = ::strerrordesc_np(static_cast<int>(code));
    return text ? text : "";
}

// --- memory -------------------------------------------------------------------

void* allocateHeap(std::size_t bytes, bool zeroFill) {
    void* block = systemCalls().malloc(bytes == 0 ? 1 : bytes);
    if (!block) {
        setLastError(ENOMEM);
        return nullptr;
    }
    if (zeroFill) std::memset(block, 0, bytes);
    return block;
}

void freeHeap(void* block) { systemCalls().free(block); }

// --- environment --------------------------------------------------------------

std::optional<std::string> getEnvironment(const char* name) {
    const char* value = systemCalls().getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

bool setEnvironment(const char* name, const char* value) {
    SystemCalls& calls = systemCalls();
    const int result = value ? calls.setenv(name, value, 1) : calls.unsetenv(name);
    if (result != 0) setLastError(static_cast<std::uint32_t>(errno));
    return result == 0;
}

WideValue getEnvironmentWide(std::u16string_view name, std::span<char16_t> buffer) {
    const auto narrowName = wideToNative(name);
    if (!narrowName) return {ValueState::notSet, 0};
    const char* value = systemCalls().getenv(narrowName->c_str());
    if (!value) return {ValueState::notSet, 0};
    const std::u16string wide = nativeToWide(value);
    if (wide.size() + 1 > buffer.size()) return {ValueState::tooLong, 0};
    std::copy(wide.begin(), wide.end(), buffer.begin());
    buffer[wide.size()] = u'\0';
    return {ValueState::fits, wide.size()};
}

bool setEnvironmentWide(std::u16string_view name, std::u16string_view value) {
    const auto narrowName = wideToNative(name);
    const auto narrowValue = wideToNative(value);
    if (!narrowName || !narrowValue) {
        setLastError(EILSEQ);
        return false;
    }
    return setEnvironment(narrowName->c_str(), narrowValue->c_str());
}

// --- configuration files --------------------------------------------------------

namespace {

FileRefusal judgeFile(const struct stat& status, bool mustBeTrusted) {
    if (!S_ISREG(status.st_mode)) return FileRefusal::notRegular;
    if (!mustBeTrusted) return FileRefusal::none;
    if (status.st_uid != systemCalls().geteuid() && status.st_uid != 0) return FileRefusal::othersOwn;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FileRefusal::othersMayWrite;
    return FileRefusal::none;
}

}  // namespace

ConfigurationFile openConfigurationFile(const char* path, bool mustBeTrusted) {
    SystemCalls& calls = systemCalls();
    // O_NONBLOCK: opening a FIFO must not wait for a writer. The file is
    // judged by what was opened, not by its name, which may change meanwhile.
    const int descriptor = calls.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return {nullptr, FileRefusal::cannotOpen};
    struct stat status {};
    const FileRefusal refusal =
        calls.fstat(descriptor, &status) == 0 ? judgeFile(status, mustBeTrusted) : FileRefusal::cannotOpen;
    if (refusal != FileRefusal::none) {
        calls.close(descriptor);
        return {nullptr, refusal};
    }
    // A regular file never blocks, so the descriptor may stay as it is.
    FileHandle file(::fdopen(descriptor, "r"));
    if (!file) {
        calls.close(descriptor);
        return {nullptr, FileRefusal::cannotOpen};
    }
    return {std::move(file), FileRefusal::none};
}

// --- the program --------------------------------------------------------------

std::u16string programPath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = systemCalls().readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            break;
        }
        if (path.size() >= 65536) return {};
        path.resize(path.size() * 2);
    }
    return nativeToWide(path);
}

// --- console ------------------------------------------------------------------

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// The standard error was closed at start and now leads to /dev/null.
bool standardErrorFilled = false;

bool isOpen(int descriptor) { return systemCalls().descriptorFlags(descriptor) != -1; }

bool writeAll(int descriptor, std::span<const char> bytes) {
    SystemCalls& calls = systemCalls();
    while (!bytes.empty()) {
        const ssize_t written = calls.write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            setLastError(static_cast<std::uint32_t>(errno));
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

void fillClosedStandardDescriptors() {
    // In order: each open takes the lowest free descriptor, which is the one
    // being filled, since those below it are open by then. They stay open
    // across exec, as standard descriptors do.
    for (const int descriptor : {kStandardInput, kStandardOutput, kStandardError}) {
        if (isOpen(descriptor)) continue;
        const int opened = systemCalls().open("/dev/null", descriptor == kStandardInput ? O_RDONLY : O_WRONLY);
        if (opened == kStandardError) standardErrorFilled = true;
    }
}

ErrorConsole ErrorConsole::open() {
    SystemCalls& calls = systemCalls();
    if (!standardErrorFilled && isOpen(kStandardError)) return ErrorConsole(kStandardError, false);
    // The standard error is closed: the terminal itself, as "CONOUT$" is on
    // Windows.
    const int terminal = calls.open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    return ErrorConsole(terminal < 0 ? kNoHandle : terminal, terminal >= 0);
}

ErrorConsole::ErrorConsole(ErrorConsole&& other) noexcept
    : handle_(other.handle_), owned_(other.owned_) {
    other.handle_ = kNoHandle;
    other.owned_ = false;
}

ErrorConsole::~ErrorConsole() {
    if (owned_) systemCalls().close(static_cast<int>(handle_));
}

bool ErrorConsole::write(std::span<const char> bytes) const {
    return usable() && writeAll(static_cast<int>(handle_), bytes);
}

bool writeStandardOutput(std::span<const char> bytes) { return writeAll(kStandardOutput, bytes); }

std::optional<std::size_t> readStandardInput(std::span<char> buffer) {
    for (;;) {
        const ssize_t got = systemCalls().read(kStandardInput, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) {
            setLastError(static_cast<std::uint32_t>(errno));
            return std::nullopt;
        }
    }
}

bool setConsoleEcho(bool on) {
    SystemCalls& calls = systemCalls();
    struct termios settings {};
    if (calls.tcgetattr(kStandardInput, &settings) != 0) {
        setLastError(static_cast<std::uint32_t>(errno));
        return false;
    }
    // Line input stays on either way; only the echo changes.
    if (on) {
        settings.c_lflag |= ECHO;
    } else {
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    }
    if (calls.tcsetattr(kStandardInput, TCSANOW, &settings) != 0) {
        setLastError(static_cast<std::uint32_t>(errno));
        return false;
    }
    return true;
}

// --- event log ----------------------------------------------------------------

namespace {

// openlog keeps the ident pointer, so the name lives here while the source is
// registered.
std::array<char, 64> eventSourceName{};
bool eventSourceOpen = false;

int priorityOf(std::uint16_t type) {
    switch (type) {
        case kEventError: return LOG_ERR;
        case kEventWarning: return LOG_WARNING;
        default: return LOG_INFO;
    }
}

// "event 0xC0000960, user alice: text"
std::string eventLine(const EventHeader& header, std::span<const std::string> texts) {
    std::array<char, 32> id{};
    std::snprintf(id.data(), id.size(), "event 0x%08X", header.eventId);
    std::string line = id.data();
    if (header.user) line += ", user " + header.user->name;
    line += ":";
    for (const std::string& text : texts) line += " " + text;
    return line;
}

bool writeEvent(EventSource source, const EventHeader& header, std::span<const std::string> texts) {
    if (!source || !eventSourceOpen) return false;
    systemCalls().syslogLine(priorityOf(header.type), eventLine(header, texts).c_str());
    return true;
}

}  // namespace

std::optional<UserIdentity> currentUser() {
    SystemCalls& calls = systemCalls();
    std::array<char, 256> name{};
    if (!calls.userName(calls.geteuid(), name.data(), name.size())) return std::nullopt;
    return UserIdentity{name.data()};
}

EventSource registerEventSource(const char* server, const char* sourceName) {
    // Only the local computer has a log here.
    if (server || !sourceName) return nullptr;
    const std::size_t length = std::strlen(sourceName);
    if (length + 1 > eventSourceName.size()) return nullptr;
    std::memcpy(eventSourceName.data(), sourceName, length + 1);
    systemCalls().openlog(eventSourceName.data(), LOG_PID, LOG_USER);
    eventSourceOpen = true;
    return &eventSourceName;
}

bool deregisterEventSource(EventSource source) {
    if (!source || !eventSourceOpen) return false;
    systemCalls().closelog();
    eventSourceOpen = false;
    return true;
}

bool reportEvent(EventSource source, const EventHeader& header,
                 std::span<const char* const> strings, std::span<const std::byte>) {
    std::vector<std::string> texts;
    for (const char* text : strings) texts.emplace_back(text ? text : "");
    return writeEvent(source, header, texts);
}

bool reportEventWide(EventSource source, const EventHeader& header,
                     std::span<const char16_t* const> strings, std::span<const std::byte>) {
    std::vector<std::string> texts;
    for (const char16_t* text : strings) {
        const auto narrow = utf16ToUtf8(text ? std::u16string_view(text) : std::u16string_view());
        if (!narrow) {
            setLastError(EILSEQ);
            return false;
        }
        texts.push_back(*narrow);
    }
    return writeEvent(source, header, texts);
}

}  // namespace zeljixo::platform
