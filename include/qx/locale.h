// The kernel's locale service: the session encoding, converters between it
// and UTF-16, and the date-time formatter.
#pragma once

#include <cstdint>

#include "qx/types.h"

extern "C" {

struct QxContext;

inline constexpr std::int32_t kEncodingUtf16 = 25;
inline constexpr std::int32_t kEncodingUtf8 = 20;

struct QxTranscoder {
    std::uint64_t structSize;
    StatusCode (*convert)(QxTranscoder* transcoder, const void* source, std::int64_t sourceBytes,
                          void* buffer, std::int64_t capacity, std::int64_t* outBytes,
                          std::int64_t reserved);
    void (*release)(QxTranscoder* transcoder);
};

struct QxDateTimeFormatter {
    std::uint64_t structSize;
    // time: seconds since 1960-01-01 00:00:00 local time.
    StatusCode (*formatDateTime)(QxDateTimeFormatter* formatter, double time, std::int64_t reserved,
                                 char16_t* buffer, std::int64_t capacity, std::int64_t* outLength);
    void (*release)(QxDateTimeFormatter* formatter);
};

struct QxLocaleService {
    std::uint64_t structSize;
    StatusCode (*getSessionEncoding)(QxLocaleService* service, std::int32_t* encoding);
    StatusCode (*getConvertedSize)(QxLocaleService* service, std::int32_t from, const void* source,
                                   std::int64_t sourceBytes, std::int32_t to,
                                   std::int64_t* bytesNeeded);
    // From UTF-16 to the encoding.
    QxTranscoder* (*createEncoder)(QxLocaleService* service, std::int32_t encoding,
                                   std::int64_t reserved, QxContext* context);
    // From the encoding to UTF-16.
    QxTranscoder* (*createDecoder)(QxLocaleService* service, std::int32_t encoding,
                                   std::int64_t reserved, QxContext* context);
    // length: the capacity in units on entry, the name's length on return.
    StatusCode (*getLocaleName)(QxLocaleService* service, char16_t* buffer, std::int64_t* length);
    QxDateTimeFormatter* (*createDateTimeFormatter)(QxLocaleService* service, const char16_t* name,
                                                    std::int64_t length);
};

}  // extern "C"
