/*
 * Turns the form of a host into a verdict: a status and, for a refusal, a reason. Only a
 * well-formed name outside .invalid goes on to the resolver.
 */
#include "runtime/tcp/host_check.h"

#include "runtime/tcp/address_lookup.h"
#include "runtime/tcp/host_name.h"

namespace qxtcp {
namespace {

std::u16string widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

HostVerdict refused(std::u16string why) { return {kHostNotUsable, std::move(why)}; }

}  // namespace

HostVerdict checkHost(std::u16string_view host) {
    std::string ascii;
    // classifyHost also fills ascii, which the lookup below uses.
    switch (classifyHost(host, ascii)) {
        case HostForm::Empty:
            return refused(u"no host name was given");
        case HostForm::Malformed:
            return refused(u"not a valid host name or address");
        case HostForm::ReservedInvalid:
            // Asking the resolver could only wait for a DNS answer that is
            // bound to be negative.
            return refused(u"names under .invalid never resolve");
        case HostForm::LiteralAddress:
            return {0, {}};
        case HostForm::Name:
            break;
    }
    // The value is the failure: nullopt means that the name resolved, so a present text refuses
    // the host.
    if (const auto failure = lookUpFailure(ascii))
        return refused(u"the name does not resolve: " + widen(*failure));
    return {0, {}};
}

}  // namespace qxtcp
