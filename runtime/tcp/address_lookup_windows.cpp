#include <winsock2.h>
#include <ws2tcpip.h>

#include "runtime/tcp/address_lookup.h"
#include "runtime/kernel/system_error.h"
#include "runtime/tcp/host_name.h"

namespace qxtcp {
namespace {

// Winsock serves a process only between WSAStartup and WSACleanup; the
// module keeps it started while it is loaded.
class Winsock {
public:
    Winsock() {
        WSADATA data{};
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Winsock() {
        if (started_) ::WSACleanup();
    }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
    bool started() const { return started_; }

private:
    bool started_ = false;
};

bool winsockStarted() {
    static const Winsock winsock;
    return winsock.started();
}

}  // namespace

bool isLiteralAddress(const std::string& text) {
    if (!winsockStarted()) return false;
    in_addr v4{};
    in6_addr v6{};
    return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

// Any address family will do: the name only has to lead somewhere.
std::optional<std::string> lookUpFailure(const std::string& name) {
    if (!winsockStarted()) return std::string("the system's sockets cannot be used");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (found) ::freeaddrinfo(found);
    if (result == 0) return std::nullopt;
    // Winsock's resolver codes are system error codes.
    return qxrt::systemErrorText(static_cast<std::uint32_t>(result));
}

}  // namespace qxtcp
