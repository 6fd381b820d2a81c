// Who submits and where: the user name and host name that the kernel
// reports, and the user's directory name below GRIDWORK made from the name.
#pragma once

#include "qx/kernel.h"
#include "qx/types.h"

namespace zeljixo {

struct UserIdentity {
    WideText userName;   // as the kernel reports it
    WideText localHost;  // the local host name
    WideText directoryName;  // the user directory's name (see userDirectoryName)
};

// The kernel's answer; its texts live in the kernel. Unset fields stay
// empty when the query fails.
UserIdentity queryIdentity();

// The first 255 units of the user name, cut before the first '@' among them.
WideText userDirectoryName(WideText userName);

}  // namespace zeljixo
