#include "boot/boot_message.h"

#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "kernelapi/shown_text.h"

namespace zeljixo {
namespace {

// The copy of the text, one byte longer for its line feed or terminator.
class TextCopy {
public:
    TextCopy(const char* text, std::size_t length)
        : bytes_(static_cast<char*>(platform::allocateHeap(length + 1))), length_(length) {
        if (bytes_ && length > 0) std::memcpy(bytes_, text, length);
    }
    TextCopy(const TextCopy&) = delete;
    TextCopy& operator=(const TextCopy&) = delete;
    ~TextCopy() { platform::freeHeap(bytes_); }

    explicit operator bool() const { return bytes_ != nullptr; }
    // The text with a line feed after it.
    std::span<const char> line() {
        bytes_[length_] = '\n';
        return {bytes_, length_ + 1};
    }
    // The text with its terminator.
    const char* terminated() {
        bytes_[length_] = '\0';
        return bytes_;
    }

private:
    char* bytes_;
    std::size_t length_;
};

void writeToConsole(const char* text, std::size_t length, TextCopy& copy) {
    const platform::ErrorConsole console = platform::ErrorConsole::open();
    if (!console.usable()) return;
    if (copy) {
        console.write(copy.line());
    } else {
        console.write({text, length});
        console.write(std::span<const char>("\n", 1));
    }
}

void writeToEventLog(const char* text) {
    platform::EventSource source = platform::registerEventSource(nullptr, kEventSourceName);
    if (!source) return;
    const char* strings[] = {text};
    reportEventAsUser(source, platform::kEventError, 0, kBootEventId, nullptr, 1, 0, strings,
                      nullptr, 1);
    platform::deregisterEventSource(source);
}

void showInMessageBox(const char* text) {
    const std::uintptr_t timer = platform::setThreadTimer(kMessageBoxTimeoutMs, dismissMessageBox);
    platform::showMessageBox(text, text, platform::kMessageBoxInformation,
                             platform::kUserDefaultLanguage);
    platform::killThreadTimer(timer);
    // The timer's quit message must not end a later message loop.
    platform::removeQuitMessage();
}

}  // namespace

StatusCode reportBootMessage(const char* text, std::int64_t length, std::uint32_t flags) {
    // The text may name paths and values from outside: it is shown with its
    // control characters escaped, on the console and in the log alike.
    const std::string shown = shownText(std::string_view(text, static_cast<std::size_t>(length > 0 ? length : 0)));
    const std::size_t bytes = shown.size();
    TextCopy copy(shown.data(), bytes);

    if (flags & kToConsole) writeToConsole(shown.data(), bytes, copy);
    if (!copy) return (flags & ~kToConsole) ? qx::kOutOfMemory : 0;

    const char* terminated = copy.terminated();
    if (flags & kToEventLog) writeToEventLog(terminated);
    if (flags & kToMessageBox) showInMessageBox(terminated);
    return 0;
}

void dismissMessageBox(void*, std::uint32_t, std::uintptr_t, std::uint32_t) {
    platform::postQuitMessage(0);
}

int reportEventAsUser(platform::EventSource source, std::uint16_t type, std::uint16_t category,
                      std::uint32_t eventId, const platform::UserIdentity* user,
                      std::uint16_t stringCount, std::uint32_t dataSize, const void* strings,
                      const void* data, int narrow) {
    // Without a user given the record names the one the process runs as; when
    // the system cannot say who that is, it is written without one.
    std::optional<platform::UserIdentity> current;
    if (!user) {
        current = platform::currentUser();
        if (current) user = &*current;
    }
    const platform::EventHeader header{type, category, eventId, user};
    const std::span<const std::byte> raw(static_cast<const std::byte*>(data), data ? dataSize : 0);
    bool written = false;
    if (narrow == 1) {
        written = platform::reportEvent(
            source, header, {static_cast<const char* const*>(strings), stringCount}, raw);
    } else {
        written = platform::reportEventWide(
            source, header, {static_cast<const char16_t* const*>(strings), stringCount}, raw);
    }
    return written ? 1 : 0;
}

}  // namespace zeljixo
