// Who and where the program runs: the local host and the user, taken once and
// kept with the kernel, since querySystemInfo hands out pointers to them.
#pragma once

#include <string>

#include "qx/kernel.h"

namespace qxrt {

// The system's names, UTF-8 (system_names_posix.cpp, system_names_windows.cpp).
std::string localHostName();
std::string currentUserName();

class SystemIdentity {
public:
    static SystemIdentity ofThisProcess();

    // Fills the host and user fields of the record; nothing else is written.
    void fill(QxSystemInfo& info) const;

    const std::u16string& host() const { return host_; }
    const std::u16string& user() const { return user_; }

private:
    std::u16string host_;
    std::u16string user_;
};

}  // namespace qxrt
