/*
 * Takes the host and user names once, as UTF-16, and lends them to a QxSystemInfo record as
 * pointers with lengths, so a SystemIdentity must outlive the records it fills and stay unchanged
 * meanwhile.
 */
#include "runtime/kernel/system_info.h"

#include <string>

#include "runtime/kernel/utf.h"

namespace qxrt {

SystemIdentity SystemIdentity::ofThisProcess() {
    SystemIdentity identity;
    identity.host_ = utf8ToUtf16(localHostName());
    identity.user_ = utf8ToUtf16(currentUserName());
    return identity;
}

void SystemIdentity::fill(QxSystemInfo& info) const {
    info.localHost = host_.c_str();
    info.localHostLength = static_cast<std::int64_t>(host_.size());
    info.userName = user_.c_str();
    info.userNameLength = static_cast<std::int64_t>(user_.size());
}

}  // namespace qxrt
