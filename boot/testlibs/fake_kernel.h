// The fake kernel of the boot tests: enough of a kernel for bootKernel,
// shutdownKernel and startCradle. It tells what was asked of it by appending
// lines to the environment variable FAKE_KERNEL_LOG, which outlives the
// library, and is steered by environment variables:
//   FAKE_KERNEL_HOLDS_CRADLE  set: QXCRADLE.HANDLE is present
//   FAKE_CRADLE_LIBRARY       the file that loadModule("qxecradl") loads
//   FAKE_CRADLE_STATUS        the status the fake cradle's run returns
#pragma once

#include "qx/kernel.h"

struct FakeKernel {
    QxKernel kernel;
    QxSystemServices services;
    QxContext context;
    // What qxBoot received.
    std::int64_t argumentCount;
    char** argumentVector;
    // "qxmk" or "qxmkd": which file this is.
    const char* fileName;
    void* cradleLibrary;
};

inline constexpr std::int32_t kFakeBootWord = 0x5A5A5A5A;
inline constexpr std::int64_t kFakeBootValue = -1;
