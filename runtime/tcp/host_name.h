// How the TCP module judges a host name before it asks the resolver.
#pragma once

#include <string>
#include <string_view>

namespace qxtcp {

enum class HostForm {
    Empty,           // nothing given
    Malformed,       // not a literal address and not a host name of RFC 1123 form
    ReservedInvalid, // a name under the reserved ".invalid" domain (RFC 6761): never resolves
    LiteralAddress,  // an IPv4 or IPv6 address in text form
    Name,            // a syntactically valid host name, still to be resolved
};

// The host as 8-bit text: a name or address is plain ASCII, so any other
// code unit (or an embedded NUL) makes it unusable and gives no text.
bool hostAsAscii(std::u16string_view host, std::string& ascii);

// RFC 1123 host name: labels of 1 to 63 letters, digits and hyphens, neither
// starting nor ending with a hyphen, at most 253 characters (one final dot
// allowed), and a last label that is not all digits, so that "1.2.3" is
// never taken for a name.
bool isHostNameSyntax(std::string_view name);

bool isLiteralAddress(const std::string& text);

HostForm classifyHost(std::u16string_view host, std::string& ascii);

}  // namespace qxtcp
