// The seam on Windows: LoadLibraryW for libraries, GetLastError and
// FormatMessageA for errors, the process environment block, the module's own
// file name, the standard error or "CONOUT$" for the console, the event log,
// and the console mode for the echo.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zeljixo::platform {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

// A terminated copy of a UTF-16 text in the form the wide calls take.
std::wstring terminated(std::u16string_view text) { return {text.begin(), text.end()}; }

std::u16string fromWide(const wchar_t* text, std::size_t length) {
    return {reinterpret_cast<const char16_t*>(text), length};
}

struct LocalBlockFree {
    void operator()(char* block) const { ::LocalFree(block); }
};

struct HandleClose {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleClose>;

}  // namespace

// --- libraries ----------------------------------------------------------------

LibraryHandle loadLibrary(std::u16string_view path) {
    return ::LoadLibraryW(terminated(path).c_str());
}

void* findSymbol(LibraryHandle library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

bool freeLibrary(LibraryHandle library) {
    if (!library) return false;
    return ::FreeLibrary(static_cast<HMODULE>(library)) != 0;
}

// --- errors -------------------------------------------------------------------

std::uint32_t lastError() { return ::GetLastError(); }
void setLastError(std::uint32_t code) { ::SetLastError(code); }

std::string systemMessage(std::uint32_t code) {
    constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                             FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(kFlags, nullptr, code, kUserDefaultLanguage,
                                          reinterpret_cast<char*>(&text), 0, nullptr);
    const std::unique_ptr<char, LocalBlockFree> owned(text);
    if (length == 0 || !text) return {};
    return std::string(text, length);
}

// --- memory -------------------------------------------------------------------

void* allocateHeap(std::size_t bytes, bool zeroFill) {
    const HANDLE heap = ::GetProcessHeap();
    if (!heap) return nullptr;
    void* block = ::HeapAlloc(heap, zeroFill ? HEAP_ZERO_MEMORY : 0, bytes == 0 ? 1 : bytes);
    if (!block) ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

void freeHeap(void* block) {
    if (block) ::HeapFree(::GetProcessHeap(), 0, block);
}

// --- environment --------------------------------------------------------------

// The process environment block, not the C runtime's copy of it: the kernel
// and every module see what the start-up code sets.
std::optional<std::string> getEnvironment(const char* name) {
    std::string value(256, '\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD got = ::GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (got == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // A value that fits comes back with its length; one that does not,
        // with the room it needs, terminator included.
        if (got < value.size()) {
            value.resize(got);
            return value;
        }
        value.resize(got);
    }
}

bool setEnvironment(const char* name, const char* value) {
    return ::SetEnvironmentVariableA(name, value) != 0;
}

WideValue getEnvironmentWide(std::u16string_view name, std::span<char16_t> buffer) {
    const std::wstring wideName = terminated(name);
    ::SetLastError(ERROR_SUCCESS);
    const DWORD needed = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return {ValueState::notSet, 0};
        if (buffer.empty()) return {ValueState::tooLong, 0};
        buffer[0] = u'\0';
        return {ValueState::fits, 0};
    }
    if (needed > buffer.size()) return {ValueState::tooLong, 0};
    std::vector<wchar_t> value(needed);
    const DWORD got = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    // The variable may have grown between the two calls: then it is read
    // as too long rather than cut.
    if (got >= needed) return {ValueState::tooLong, 0};
    std::copy_n(value.data(), got, buffer.begin());
    buffer[got] = u'\0';
    return {ValueState::fits, got};
}

bool setEnvironmentWide(std::u16string_view name, std::u16string_view value) {
    return ::SetEnvironmentVariableW(terminated(name).c_str(), terminated(value).c_str()) != 0;
}

// --- the program --------------------------------------------------------------

std::u16string programPath() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that filled the buffer may have been cut: try a larger one.
        if (length < path.size()) return fromWide(path.data(), length);
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

// --- console ------------------------------------------------------------------

namespace {

bool usableHandle(HANDLE handle) {
    DWORD flags = 0;
    return handle && handle != INVALID_HANDLE_VALUE && ::GetHandleInformation(handle, &flags) != 0;
}

bool writeAll(HANDLE handle, std::span<const char> bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return false;
        if (written == 0) return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

HANDLE asHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The standard error was closed at start and now leads to NUL.
bool standardErrorFilled = false;

}  // namespace

void fillClosedStandardDescriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        // A standard descriptor without a stream gives -2, any other closed
        // one -1.
        if (::_get_osfhandle(descriptor) >= 0) continue;
        const int nul = ::_open("NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
        if (nul < 0) continue;
        // For 0 to 2 the copy becomes the process's standard handle as well.
        if (nul != descriptor) {
            ::_dup2(nul, descriptor);
            ::_close(nul);
        }
        if (descriptor == 2) standardErrorFilled = true;
    }
}

ErrorConsole ErrorConsole::open() {
    const HANDLE standardError = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!standardErrorFilled && usableHandle(standardError)) return ErrorConsole(reinterpret_cast<Handle>(standardError), false);
    // No standard error: the console itself.
    const HANDLE console = ::CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return ErrorConsole(kNoHandle, false);
    return ErrorConsole(reinterpret_cast<Handle>(console), true);
}

ErrorConsole::ErrorConsole(ErrorConsole&& other) noexcept
    : handle_(other.handle_), owned_(other.owned_) {
    other.handle_ = kNoHandle;
    other.owned_ = false;
}

ErrorConsole::~ErrorConsole() {
    if (owned_) ::CloseHandle(asHandle(handle_));
}

bool ErrorConsole::write(std::span<const char> bytes) const {
    return usable() && writeAll(asHandle(handle_), bytes);
}

bool writeStandardOutput(std::span<const char> bytes) {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    return usableHandle(output) && writeAll(output, bytes);
}

std::optional<std::size_t> readStandardInput(std::span<char> buffer) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!usableHandle(input)) return std::nullopt;
    DWORD got = 0;
    const auto room = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (::ReadFile(input, buffer.data(), room, &got, nullptr)) return got;
    // A pipe whose writer has gone is the end of the input.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return std::nullopt;
}

bool setConsoleEcho(bool on) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode)) return false;
    // Line input and processed input stay on either way; only the echo
    // changes, so that turning it back on restores the mode there was.
    mode = on ? (mode | ENABLE_ECHO_INPUT) : (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    return ::SetConsoleMode(input, mode) != 0;
}

// --- event log ----------------------------------------------------------------

namespace {

// The token that says who this thread acts for: its own when it impersonates,
// else the process's.
OwnedHandle openIdentityToken() {
    HANDLE token = nullptr;
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return OwnedHandle(token);
    if (::GetLastError() != ERROR_NO_TOKEN) return nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return OwnedHandle(token);
    return nullptr;
}

struct HeapBlockFree {
    void operator()(void* block) const { freeHeap(block); }
};

std::optional<std::vector<std::byte>> userSecurityId(HANDLE token) {
    DWORD size = 0;
    if (::GetTokenInformation(token, TokenUser, nullptr, 0, &size) ||
        ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return std::nullopt;
    }
    const std::unique_ptr<void, HeapBlockFree> block(allocateHeap(size));
    if (!block || !::GetTokenInformation(token, TokenUser, block.get(), size, &size)) return std::nullopt;
    const PSID sid = static_cast<TOKEN_USER*>(block.get())->User.Sid;
    if (!::IsValidSid(sid)) return std::nullopt;
    const auto* bytes = static_cast<const std::byte*>(sid);
    return std::vector<std::byte>(bytes, bytes + ::GetLengthSid(sid));
}

PSID sidOf(const EventHeader& header) {
    if (!header.user || header.user->securityId.empty()) return nullptr;
    return const_cast<std::byte*>(header.user->securityId.data());
}

}  // namespace

std::optional<UserIdentity> currentUser() {
    const OwnedHandle token = openIdentityToken();
    if (!token) return std::nullopt;
    auto sid = userSecurityId(token.get());
    if (!sid) return std::nullopt;
    return UserIdentity{{}, std::move(*sid)};
}

EventSource registerEventSource(const char* server, const char* sourceName) {
    return ::RegisterEventSourceA(server, sourceName);
}

bool deregisterEventSource(EventSource source) {
    return source && ::DeregisterEventSource(source) != 0;
}

bool reportEvent(EventSource source, const EventHeader& header,
                 std::span<const char* const> strings, std::span<const std::byte> data) {
    return ::ReportEventA(source, header.type, header.category, header.eventId, sidOf(header),
                          static_cast<WORD>(strings.size()), static_cast<DWORD>(data.size()),
                          const_cast<const char**>(strings.data()),
                          data.empty() ? nullptr : const_cast<std::byte*>(data.data())) != 0;
}

bool reportEventWide(EventSource source, const EventHeader& header,
                     std::span<const char16_t* const> strings, std::span<const std::byte> data) {
    return ::ReportEventW(source, header.type, header.category, header.eventId, sidOf(header),
                          static_cast<WORD>(strings.size()), static_cast<DWORD>(data.size()),
                          reinterpret_cast<const wchar_t**>(const_cast<const char16_t**>(strings.data())),
                          data.empty() ? nullptr : const_cast<std::byte*>(data.data())) != 0;
}

}  // namespace zeljixo::platform
