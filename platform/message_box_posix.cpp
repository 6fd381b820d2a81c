// The self-closing message box on POSIX. The box is the controlling terminal:
// the text is written to it and the box waits for Enter. The wait is the
// thread's message loop: thread timers fire from within it, and a quit message
// ends it and stays waiting afterwards, as it does on Windows, where a message
// box's loop passes the quit message on to the loop around it.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <limits>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/system_calls_posix.h"

namespace zeljixo::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct ThreadTimer {
    std::uintptr_t id;
    std::chrono::milliseconds interval;
    Clock::time_point due;
    TimerRoutine routine;
};

struct MessageQueue {
    std::vector<ThreadTimer> timers;
    std::uintptr_t lastId = 0;
    bool quitWaiting = false;
};
thread_local MessageQueue queue;

ThreadTimer* nextTimer() {
    if (queue.timers.empty()) return nullptr;
    return &*std::min_element(queue.timers.begin(), queue.timers.end(),
                              [](const ThreadTimer& a, const ThreadTimer& b) { return a.due < b.due; });
}

// The poll timeout until the next timer is due; -1 (no limit) without one.
int millisecondsUntil(const ThreadTimer* timer) {
    if (!timer) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timer->due - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
}

// Runs the routine of the timer the loop waited for. The wait's end is what
// says that its time has come, so the clock is not asked again.
void fireTimer(std::uintptr_t id) {
    const auto found = std::find_if(queue.timers.begin(), queue.timers.end(),
                                    [id](const ThreadTimer& timer) { return timer.id == id; });
    if (found == queue.timers.end()) return;
    found->due = Clock::now() + found->interval;
    const TimerRoutine routine = found->routine;
    routine(nullptr, 0, id, 0);
}

bool holdsLineEnd(std::span<const char> bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return c == '\n' || c == '\r'; });
}

bool writeText(int terminal, std::string_view text) {
    SystemCalls& calls = systemCalls();
    while (!text.empty()) {
        const ssize_t written = calls.write(terminal, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The loop of the box: until Enter, the end of the terminal's input or a quit
// message.
int waitForConfirmation(int terminal) {
    SystemCalls& calls = systemCalls();
    while (!queue.quitWaiting) {
        const ThreadTimer* timer = nextTimer();
        const std::uintptr_t timerId = timer ? timer->id : 0;
        struct pollfd wanted {terminal, POLLIN, 0};
        const int ready = calls.poll(&wanted, 1, millisecondsUntil(timer));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (ready == 0) {
            fireTimer(timerId);
            continue;
        }
        std::array<char, 256> typed{};
        const ssize_t got = calls.read(terminal, typed.data(), typed.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        if (holdsLineEnd(std::span(typed.data(), static_cast<std::size_t>(got)))) return kMessageBoxOk;
    }
    return 0;
}

}  // namespace

std::uintptr_t setThreadTimer(std::uint32_t milliseconds, TimerRoutine routine) {
    if (!routine) return 0;
    const std::chrono::milliseconds interval(milliseconds);
    queue.timers.push_back({++queue.lastId, interval, Clock::now() + interval, routine});
    return queue.lastId;
}

bool killThreadTimer(std::uintptr_t timerId) {
    return std::erase_if(queue.timers, [timerId](const ThreadTimer& timer) { return timer.id == timerId; }) > 0;
}

void postQuitMessage(int) { queue.quitWaiting = true; }

bool removeQuitMessage() { return std::exchange(queue.quitWaiting, false); }

int showMessageBox(std::string_view text, std::string_view caption, std::uint32_t, std::uint32_t) {
    SystemCalls& calls = systemCalls();
    const int terminal = calls.open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        setLastError(static_cast<std::uint32_t>(errno));
        return 0;
    }
    bool shown = true;
    if (caption != text) shown = writeText(terminal, caption) && writeText(terminal, "\n");
    shown = shown && writeText(terminal, text) && writeText(terminal, "\n");
    const int answer = shown ? waitForConfirmation(terminal) : 0;
    calls.close(terminal);
    return answer;
}

}  // namespace zeljixo::platform
