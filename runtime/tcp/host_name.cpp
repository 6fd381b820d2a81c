/*
 * Sorts a UTF-16 host into a HostForm without asking the resolver. The text is first narrowed to
 * ASCII, then tried as a literal address, then as a host name, and last compared with the reserved
 * domain. Each step relies on the ones before it having passed.
 */
#include "runtime/tcp/host_name.h"

#include <algorithm>
#include <cctype>

namespace qxtcp {
namespace {

constexpr std::size_t kMaxNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

bool isLabelChar(char c) {
    // The cast matters: the ctype functions are undefined for negative values other than EOF,
    // which a signed char could give.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
}

bool isAllDigits(std::string_view label) {
    return std::all_of(label.begin(), label.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

bool isLabel(std::string_view label) {
    return !label.empty() && label.size() <= kMaxLabelLength && label.front() != '-' &&
           label.back() != '-' && std::all_of(label.begin(), label.end(), isLabelChar);
}

std::string_view withoutFinalDot(std::string_view name) {
    // Only one dot goes, so "a.b.." becomes "a.b." and still fails on its empty last label.
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return name;
}

std::string_view lastLabel(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool hostAsAscii(std::u16string_view host, std::string& ascii) {
    ascii.clear();
    for (const char16_t unit : host) {
        // A NUL would end the text early for callers of c_str(), so "local", NUL, "host" would
        // pass as "local".
        if (unit == 0 || unit > 0x7F) return false;
        ascii.push_back(static_cast<char>(unit));
    }
    return true;
}

bool isHostNameSyntax(std::string_view name) {
    name = withoutFinalDot(name);
    if (name.empty() || name.size() > kMaxNameLength) return false;
    std::string_view rest = name;
    while (true) {
        const auto dot = rest.find('.');
        // Without a dot, find gives npos and substr takes the whole rest as the last label. For
        // "a..b" the second round sees an empty label and fails.
        if (!isLabel(rest.substr(0, dot))) return false;
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return !isAllDigits(lastLabel(name));
}

HostForm classifyHost(std::u16string_view host, std::string& ascii) {
    if (host.empty()) return HostForm::Empty;
    if (!hostAsAscii(host, ascii)) return HostForm::Malformed;
    if (isLiteralAddress(ascii)) return HostForm::LiteralAddress;
    if (!isHostNameSyntax(ascii)) return HostForm::Malformed;
    // The final dot must go first, or the last label of "x.INVALID." would be empty and the match
    // missed.
    if (equalsNoCase(lastLabel(withoutFinalDot(ascii)), "invalid")) return HostForm::ReservedInvalid;
    return HostForm::Name;
}

}  // namespace qxtcp
