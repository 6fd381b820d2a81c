// The kernel's logging system: loggers by dotted name, formatted messages and
// the value map that layouts show with %X{key}.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "qx/types.h"

extern "C" {

struct QxContext;
struct QxLogger;
struct QxLogMessage;  // opaque: made by formatByCode or formatText, consumed by logMessage

// Levels.
inline constexpr std::int32_t kLevelTrace = 2;
inline constexpr std::int32_t kLevelDebug = 3;
inline constexpr std::int32_t kLevelInfo = 4;
inline constexpr std::int32_t kLevelWarn = 5;
inline constexpr std::int32_t kLevelError = 6;
inline constexpr std::int32_t kLevelFatal = 7;
inline constexpr std::int32_t kLogMessageKind = 25;  // the constant every log call passes

struct QxLoggerOps {
    std::uint64_t structSize;
    std::uint8_t (*isEnabledFor)(QxLogger* logger, std::int32_t level);
    void (*setLevel)(QxLogger* logger, std::int32_t level);
    QxLogMessage* (*formatByCode)(QxLogger* logger, std::int64_t code, va_list args);
    QxLogMessage* (*formatText)(QxLogger* logger, std::int64_t reserved, const char16_t* format,
                                std::int64_t formatLength, va_list args);
    // Writes one line and takes ownership of the message given (either slot);
    // a call with both null writes nothing.
    StatusCode (*logMessage)(QxLogger* logger, std::int32_t level, std::int64_t reserved1,
                             std::int64_t reserved2, std::int64_t reserved3,
                             const char16_t* lineText, const char16_t* sourcePath,
                             std::int32_t kind, QxLogMessage* textMessage,
                             QxLogMessage* codeMessage);
};

struct QxLogger {
    const QxLoggerOps* ops;
    std::int32_t ownLevel;        // 0 = not set
    std::int32_t inheritedLevel;  // the nearest ancestor's own level, 0 = none
};
static_assert(offsetof(QxLogger, ownLevel) == 8);
static_assert(offsetof(QxLogger, inheritedLevel) == 12);

struct QxLogValueMap;
struct QxLogValueMapOps {
    std::uint64_t structSize;
    // Keeps copies of key and value.
    StatusCode (*putValue)(QxLogValueMap* map, std::int64_t reserved, const char16_t* key,
                           std::int64_t keyLength, const char16_t* value, std::int64_t valueLength);
    StatusCode (*removeValue)(QxLogValueMap* map, const char16_t* key, std::int64_t keyLength);
};
struct QxLogValueMap {
    const QxLogValueMapOps* ops;
};

// A configuration handed over through three routines of the caller's.
struct LoggingConfigSource;
struct LoggingConfigRoutines {
    StatusCode (*open)(LoggingConfigSource* source);
    StatusCode (*describe)(LoggingConfigSource* source, void* a2, void* a3, void* a4, void* a5,
                           std::int32_t* kind);
    // Stores the address of the XML text and its length in bytes.
    StatusCode (*get)(LoggingConfigSource* source, const char** text, std::int64_t* length);
    void* end;  // null
};
struct LoggingConfigSource {
    const LoggingConfigRoutines* routines;
    // Zero, or the address of a NUL-terminated 8-bit name of where the text
    // comes from (a file name), which a rejection of the text names.
    const char* origin;
    std::uint64_t reserved[8];
};
static_assert(sizeof(LoggingConfigSource) == 80);
inline constexpr std::int32_t kConfigKindXml = 62;

struct QxLoggingSystem {
    std::uint64_t structSize;
    QxLogger* (*getLogger)(QxLoggingSystem* system, const char16_t* name, std::int64_t length);
    std::int32_t (*isConfigured)(QxLoggingSystem* system);  // 0 = none set
    StatusCode (*configure)(QxLoggingSystem* system, LoggingConfigSource* source);
    QxLogValueMap* (*getValueMap)(QxLoggingSystem* system, std::int32_t which);
    // Writes what the context holds through the named logger and empties it.
    StatusCode (*flushMessages)(QxLoggingSystem* system, QxContext* context,
                                const char16_t* loggerName, std::int64_t length);
};

}  // extern "C"
