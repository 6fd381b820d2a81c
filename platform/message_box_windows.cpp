// The self-closing message box on Windows: a message box of the system, and
// thread timers of the system whose routines run from within the box's own
// message loop.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zeljixo::platform {
namespace {

// The system calls a timer routine of its own signature; each timer's routine
// of the seam is kept here and called from it.
struct ThreadTimer {
    UINT_PTR id;
    TimerRoutine routine;
};
thread_local std::vector<ThreadTimer> timers;

void CALLBACK runTimerRoutine(HWND window, UINT message, UINT_PTR id, DWORD time) {
    const auto found = std::find_if(timers.begin(), timers.end(),
                                    [id](const ThreadTimer& timer) { return timer.id == id; });
    if (found != timers.end()) found->routine(window, message, id, time);
}

}  // namespace

std::uintptr_t setThreadTimer(std::uint32_t milliseconds, TimerRoutine routine) {
    if (!routine) return 0;
    const UINT_PTR id = ::SetTimer(nullptr, 0, milliseconds, &runTimerRoutine);
    if (id != 0) timers.push_back({id, routine});
    return id;
}

bool killThreadTimer(std::uintptr_t timerId) {
    std::erase_if(timers, [timerId](const ThreadTimer& timer) { return timer.id == timerId; });
    return ::KillTimer(nullptr, timerId) != 0;
}

void postQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

bool removeQuitMessage() {
    MSG message{};
    return ::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

int showMessageBox(std::string_view text, std::string_view caption, std::uint32_t style,
                   std::uint32_t language) {
    const std::string body(text);
    const std::string title(caption);
    const int answer = ::MessageBoxExA(nullptr, body.c_str(), title.c_str(), style,
                                       static_cast<WORD>(language));
    return answer == IDOK ? kMessageBoxOk : 0;
}

}  // namespace zeljixo::platform
