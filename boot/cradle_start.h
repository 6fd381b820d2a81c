// Bringing the runtime up, running the program under the cradle module and
// taking it down again.
#pragma once

#include <cstdint>

#include "qx/cradle.h"

namespace zeljixo {

// The results of startCradle.
inline constexpr int kCradleStarted = 0;
inline constexpr int kKernelNotBooted = 1;
inline constexpr int kCradleAlreadyStarted = 2;
inline constexpr int kCradleNotLoaded = 3;
inline constexpr int kCradleRunFailed = 4;

// The one-line statement of the program's owner that the cradle shows.
extern const char kOwnerNotice[];

// Boots the kernel, refuses a second cradle, loads the cradle module and has it
// run appMain, then releases the module and shuts the kernel down. On a
// non-zero result the buffer holds the failure text and *textLength (its
// capacity on entry) its length; a run whose program failed gives result 4
// with no text.
int startCradle(const CradleParams* params, AppMainRoutine appMain, char* text,
                std::int64_t* textLength, const char16_t* appName);

}  // namespace zeljixo
