/*
 * Asks the POSIX socket library whether a text is a numeric address and whether a name resolves.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "runtime/tcp/address_lookup.h"
#include "runtime/tcp/host_name.h"

namespace qxtcp {

bool isLiteralAddress(const std::string& text) {
    in_addr v4{};
    in6_addr v6{};
    // inet_pton gives 1 only for a complete address of the family asked.
    return inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

// Any address family will do: the name only has to lead somewhere.
std::optional<std::string> lookUpFailure(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    // The result list is freed at once, since only the result code matters here.
    if (found) freeaddrinfo(found);
    if (result == 0) return std::nullopt;
    return std::string(gai_strerror(result));
}

}  // namespace qxtcp
