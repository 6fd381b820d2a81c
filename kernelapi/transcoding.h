// Text between UTF-16 and the session's encoding, through the kernel's locale
// service. Every buffer comes from the caller's pool, zero-filled, with at
// least four zero bytes after the text, so that the text ends in a NUL in
// every encoding whose characters are at most four bytes wide.
#pragma once

#include <cstdint>

#include "qx/kernel.h"
#include "qx/types.h"

namespace zeljixo {

// What a conversion takes from the run's request: its pool, from which the
// buffers come, and its task context, which the converter is made with. A
// caller that holds a JobRequest passes {request.pool, request.taskContext}.
struct ConversionContext {
    QxPool* pool;
    QxContext* taskContext;
};

// UTF-16 text of length units into the session encoding. On return
// *outText/*outByteCount are the converted bytes, or null/0 when nothing was
// produced: for an empty or null text (status 0) and for every failure:
// kOutOfMemory when the pool gives no buffer, kMissingObject when the locale
// service gives no converter, else the kernel's status.
StatusCode convertWideToSession(ConversionContext request, const char16_t* text,
                                std::int64_t length, char** outText, std::int32_t* outByteCount);

// Session-encoded bytes into UTF-16; *outUnitCount is the bytes written
// divided by two, rounded down. Statuses as for convertWideToSession.
StatusCode convertSessionToWide(ConversionContext request, const char* bytes,
                                std::int32_t byteCount, char16_t** outText,
                                std::int64_t* outUnitCount);

}  // namespace zeljixo
