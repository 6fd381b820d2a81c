// What the TCP module asks of the system's resolver: sockets on POSIX
// (address_lookup_posix.cpp), Winsock on Windows (address_lookup_windows.cpp).
// Those files also hold isLiteralAddress of host_name.h.
#pragma once

#include <optional>
#include <string>

namespace qxtcp {

// nullopt when the name resolves to an address of any family; else the
// resolver's reason.
std::optional<std::string> lookUpFailure(const std::string& name);

}  // namespace qxtcp
