// The echo of the console input turned off for a password, and the console
// mode brought back on every way out: the end of the prompt, or Ctrl-C,
// Ctrl-Break or a closed console window while the user is typing.
#include <windows.h>

#include <atomic>

#include "platform/platform.h"

namespace zeljixo::platform {
namespace {

// Processed input and line input, no echo: Enter ends the line, Ctrl-C
// still reaches the program, and nothing typed appears.
constexpr DWORD kQuietMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT;

// What the control handler needs, which runs on a thread of its own.
HANDLE quietInput = nullptr;
DWORD savedMode = 0;
std::atomic<bool> restorePending{false};

void restoreMode() {
    if (restorePending.exchange(false)) ::SetConsoleMode(quietInput, savedMode);
}

// Puts the console back, then lets the event do what it would have done
// (the next handler, in the end the one that ends the process).
BOOL WINAPI onControlEvent(DWORD) {
    restoreMode();
    return FALSE;
}

}  // namespace

EchoSuppression::EchoSuppression() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // Input that is no console (a file, a pipe) has no echo to turn off.
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &mode)) return;
    quietInput = input;
    savedMode = mode;
    restorePending = true;
    if (!::SetConsoleCtrlHandler(&onControlEvent, TRUE) || !::SetConsoleMode(input, kQuietMode)) {
        restorePending = false;
        ::SetConsoleCtrlHandler(&onControlEvent, FALSE);
        return;
    }
    active_ = true;
}

EchoSuppression::~EchoSuppression() {
    if (!active_) return;
    restoreMode();
    ::SetConsoleCtrlHandler(&onControlEvent, FALSE);
}

}  // namespace zeljixo::platform
