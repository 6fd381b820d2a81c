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
