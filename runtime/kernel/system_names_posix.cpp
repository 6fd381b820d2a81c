// The host and user names on POSIX.
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "runtime/kernel/environment.h"
#include "runtime/kernel/system_info.h"

namespace qxrt {

std::string localHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

// The name of the effective user; without a password entry (a container
// with an unknown uid) the login variables, then the number.
std::string currentUserName() {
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
        const auto value = environmentValue(variable);
        if (hasValue(value)) return *value;
    }
    return std::to_string(uid);
}

}  // namespace qxrt
