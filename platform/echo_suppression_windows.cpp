// The echo of the console's input turned off for a password, and brought back
// on every way out: the end of the prompt, or Ctrl-C (or the console being
// closed) while the user is typing.
#include <windows.h>

#include "platform/platform.h"

namespace zeljixo::platform {
namespace {

HANDLE consoleInput = nullptr;
DWORD savedMode = 0;

void restoreMode() { ::SetConsoleMode(consoleInput, savedMode); }

// Puts the console back and lets the event end the program as it would have.
BOOL WINAPI onConsoleEvent(DWORD) {
    restoreMode();
    return FALSE;
}

}  // namespace

EchoSuppression::EchoSuppression() {
    consoleInput = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!::GetConsoleMode(consoleInput, &savedMode)) return;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // Line input and processed input stay on; only the echo goes.
    if (!::SetConsoleMode(consoleInput, savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
        ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
        return;
    }
    active_ = true;
}

EchoSuppression::~EchoSuppression() {
    if (!active_) return;
    restoreMode();
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

}  // namespace zeljixo::platform
