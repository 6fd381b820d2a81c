/*
 * Wraps the kernel's identity texts in pointer-and-length views and derives the directory name by
 * shortening such a view, without copying characters.
 */
#include "qxext/src/qxejixo/user_identity.h"

#include <algorithm>

#include "kernelapi/kernel_calls.h"
#include "kernelapi/text.h"

namespace zeljixo {
namespace {

constexpr std::int64_t kUserNameLimit = 255;

}  // namespace

WideText userDirectoryName(WideText userName) {
    WideText name{userName.text, std::clamp<std::int64_t>(userName.length, 0, kUserNameLimit)};
    // For "ann@site" the sign is at index 3, so the length becomes 3; with none found, the clamped
    // length stands.
    if (const std::int64_t at = findWideChar(name.text, name.length, u'@'); at >= 0)
        name.length = at;
    return name;
}

UserIdentity queryIdentity() {
    QxSystemInfo info{};
    queryUserIdentity(&info);
    UserIdentity identity;
    // A null text gets length 0 whatever length was reported.
    identity.userName = {info.userName, info.userName ? info.userNameLength : 0};
    identity.localHost = {info.localHost, info.localHost ? info.localHostLength : 0};
    identity.directoryName = userDirectoryName(identity.userName);
    return identity;
}

}  // namespace zeljixo
