// The echo of the standard input turned off for a password, and brought
// back on every way out: the end of the prompt, or a signal that ends the
// program while the user is typing.
#include <csignal>
#include <termios.h>
#include <unistd.h>

#include <array>

#include "platform/platform.h"
#include "platform/system_calls_posix.h"

namespace zeljixo::platform {
namespace {

constexpr int kStandardInput = 0;
// The signals that end a program at a prompt by default.
constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What a handler needs: plain data, written before the handlers are set.
struct termios savedSettings {};
std::array<struct sigaction, kEndingSignals.size()> previousActions{};

void restoreSettings() { systemCalls().tcsetattr(kStandardInput, TCSANOW, &savedSettings); }

void restoreActions() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
        sigaction(kEndingSignals[i], &previousActions[i], nullptr);
}

// Puts the terminal back, then lets the signal do what it would have done.
void onEndingSignal(int signalNumber) {
    restoreSettings();
    restoreActions();
    raise(signalNumber);
}

void catchEndingSignals() {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kEndingSignals) sigaddset(&action.sa_mask, signalNumber);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
        sigaction(kEndingSignals[i], &action, &previousActions[i]);
}

}  // namespace

EchoSuppression::EchoSuppression() {
    SystemCalls& calls = systemCalls();
    if (calls.tcgetattr(kStandardInput, &savedSettings) != 0) return;
    struct termios quiet = savedSettings;
    // Line input stays on; only the echo goes.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    catchEndingSignals();
    if (calls.tcsetattr(kStandardInput, TCSANOW, &quiet) != 0) {
        restoreActions();
        return;
    }
    active_ = true;
}

EchoSuppression::~EchoSuppression() {
    if (!active_) return;
    restoreSettings();
    restoreActions();
}

}  // namespace zeljixo::platform
