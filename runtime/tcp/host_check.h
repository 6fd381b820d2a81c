// The decision of resolveHost, apart from the module object, so that it can
// be tested without loading the library.
#pragma once

#include <string>
#include <string_view>

#include "qx/tcp.h"
#include "qx/types.h"

namespace qxtcp {

using qx::kHostNotUsable;

struct HostVerdict {
    StatusCode status;   // 0: usable
    std::u16string why;  // for a refused host: the reason, for the task context
};

// Usable: a literal IPv4 or IPv6 address, or a host name of RFC 1123 form
// that the system's resolver (getaddrinfo: /etc/hosts, then DNS) knows.
HostVerdict checkHost(std::u16string_view host);

}  // namespace qxtcp
