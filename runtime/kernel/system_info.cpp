#include "runtime/kernel/system_info.h"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/kernel/utf.h"

namespace qxrt {
namespace {

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

// The name of the effective user; without a password entry (a container
// with an unknown uid) the login variables, then the number.
std::string userName() {
    const uid_t uid = ::geteuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_name && *result->pw_name) {
        return result->pw_name;
    }
    for (const char* variable : {"USER", "LOGNAME"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return std::to_string(uid);
}

}  // namespace

SystemIdentity SystemIdentity::ofThisProcess() {
    SystemIdentity identity;
    identity.host_ = utf8ToUtf16(hostName());
    identity.user_ = utf8ToUtf16(userName());
    return identity;
}

void SystemIdentity::fill(QxSystemInfo& info) const {
    info.localHost = host_.c_str();
    info.localHostLength = static_cast<std::int64_t>(host_.size());
    info.userName = user_.c_str();
    info.userNameLength = static_cast<std::int64_t>(user_.size());
}

}  // namespace qxrt
