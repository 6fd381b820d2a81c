// The self-closing message box on a display: the box waits in its own message
// loop, the thread timer's routine runs from within it and ends it with a
// quit message, and that quit message is left for the caller to remove, so
// that it cannot end a later loop. Run with a display (smoke.sh gives it a
// virtual one).
#include <windows.h>

#include <gtest/gtest.h>

#include "boot/boot_message.h"
#include "platform/platform.h"

namespace zeljixo::platform {
namespace {

int timerRuns = 0;

void closeBox(void* window, std::uint32_t message, std::uintptr_t timerId, std::uint32_t time) {
    ++timerRuns;
    dismissMessageBox(window, message, timerId, time);
}

TEST(WindowsMessageBox, TheTimerEndsTheBoxAndItsQuitMessageIsRemoved) {
    const std::uintptr_t timer = setThreadTimer(300, closeBox);
    ASSERT_NE(timer, 0u);
    // What the box answers when a quit message ends it is the system's.
    showMessageBox("The box closes itself", "The box closes itself", kMessageBoxInformation, kUserDefaultLanguage);
    EXPECT_TRUE(killThreadTimer(timer));
    EXPECT_EQ(timerRuns, 1);
    EXPECT_TRUE(removeQuitMessage());
    EXPECT_FALSE(removeQuitMessage());
}

}  // namespace
}  // namespace zeljixo::platform
