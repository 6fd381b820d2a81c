// Showing a start-up failure text without any help of the kernel: on the
// console, in the event log, in a message box that closes itself.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "qx/types.h"

namespace zeljixo {

// Flags of reportBootMessage, in any combination.
inline constexpr std::uint32_t kToConsole = 1;
inline constexpr std::uint32_t kToEventLog = 2;
inline constexpr std::uint32_t kToMessageBox = 4;

inline constexpr const char* kEventSourceName = "Zel";
inline constexpr std::uint32_t kBootEventId = 0xC0000960;
inline constexpr std::uint32_t kMessageBoxTimeoutMs = 60000;

// text: 8-bit, not necessarily terminated; shown with its control characters
// escaped (kernelapi/shown_text.h). Returns 0, or 0x803FC002 when the text
// could not be copied and an output other than the console was asked for.
StatusCode reportBootMessage(const char* text, std::int64_t length, std::uint32_t flags);

// The timer routine that ends the message box: it posts the quit message.
void dismissMessageBox(void* window, std::uint32_t message, std::uintptr_t timerId,
                       std::uint32_t time);

// Writes an event-log record; without a user given, it is the current user's.
// strings: stringCount text pointers, 8-bit when narrow is 1, else UTF-16.
// Returns 1 when the record was written, else 0.
int reportEventAsUser(platform::EventSource source, std::uint16_t type, std::uint16_t category,
                      std::uint32_t eventId, const platform::UserIdentity* user,
                      std::uint16_t stringCount, std::uint32_t dataSize, const void* strings,
                      const void* data, int narrow);

}  // namespace zeljixo
