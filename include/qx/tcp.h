// The TCP module: tells whether a host name is usable.
#pragma once

#include <cstdint>

#include "qx/kernel.h"

extern "C" {

struct QxTcpModule {
    QxModule base;
    // 0 when the host is a valid name that resolves, or a literal address.
    StatusCode (*resolveHost)(QxTcpModule* tcp, const char16_t* host, std::int64_t length,
                              void* reserved1, void* reserved2, void* reserved3,
                              std::int32_t family);
};

}  // extern "C"

namespace qx {

// resolveHost's status for a host name that cannot be used. The module also
// records it in the context it was created with, with two arguments: the host
// and the reason, both NUL-terminated UTF-16 texts.
inline constexpr StatusCode kHostNotUsable = 0x80BFE901;

}  // namespace qx
