// The node runner on Windows: a detached process in a process group of its
// own, its output in the runner's log. A lock belongs to the process that
// took it, so the runner takes its own, and the start waits until it has
// (or has ended): from then on a free lock means a runner that has gone. A
// termination request is the runner's event, which it waits on.
#include <windows.h>

#include <chrono>
#include <thread>

#include "runtime/grid/command_line_windows.h"
#include "runtime/grid/local_files.h"
#include "runtime/grid/local_provider.h"
#include "runtime/grid/process_start_windows.h"
#include "runtime/grid/runner_launch.h"
#include "runtime/grid/runner_lock.h"
#include "runtime/grid/runner_names_windows.h"
#include "runtime/grid/state_directory.h"
#include "runtime/grid/windows_text.h"

namespace qxgrid {
namespace {

using namespace std::chrono_literals;

constexpr auto kLongestLockWait = 30s;

WindowsHandle openForRunner(const std::wstring& path, DWORD access, DWORD disposition) {
    return WindowsHandle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Until the runner holds its lock, or has ended without it.
void waitForTheLock(HANDLE runner, const std::string& lockPath) {
    auto pause = 2ms;
    for (const auto deadline = std::chrono::steady_clock::now() + kLongestLockWait;; pause = std::min(pause * 2, 50ms)) {
        if (runnerIsAlive(lockPath)) return;
        if (::WaitForSingleObject(runner, 0) == WAIT_OBJECT_0) return;
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace

RunnerLaunch::RunnerLaunch(const LocalGrid& grid, const std::string& jobId) : grid_(grid), jobId_(jobId) {}

RunnerLaunch::~RunnerLaunch() = default;

RunnerLaunch::Started RunnerLaunch::start() {
    std::string error;
    const std::optional<std::wstring> line = commandLineOf({grid_.nodeRunner, grid_.stateRoot, jobId_}, &error);
    if (!line) return {-1, error};
    const WindowsHandle input = openForRunner(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const WindowsHandle output =
        openForRunner(wideOf(runnerLogPath(grid_.stateRoot, jobId_)), FILE_APPEND_DATA, OPEN_ALWAYS);
    if (!input || !output) return {-1, "cannot open the output: " + lastErrorText()};

    const std::optional<StartedProcess> runner =
        startProcess(wideOf(grid_.nodeRunner).c_str(), *line, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr,
                     input.get(), output.get());
    if (!runner) return {-1, "cannot start: " + lastErrorText()};
    waitForTheLock(runner->process.get(), runnerLockPath(grid_.stateRoot, jobId_));
    return {static_cast<int>(runner->id), {}};
}

std::string askRunnerToEnd(const ProcessIdentity& runner) {
    const WindowsHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, runnerEventName(runner.pid).c_str()));
    if (!event) {
        // A runner that has gone has nothing left to end.
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? std::string() : windowsErrorText(error);
    }
    return ::SetEvent(event.get()) ? std::string() : lastErrorText();
}

}  // namespace qxgrid
