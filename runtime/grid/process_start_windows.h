// Starting a process on Windows with its standard input, output and error
// set and no other handle of the caller: the caller's own inheritable
// handles (a pipe that someone reads to its end) must not live on in a
// detached runner or a job.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "runtime/grid/windows_text.h"

namespace qxgrid {

struct StartedProcess {
    WindowsHandle process;
    WindowsHandle thread;
    DWORD id = 0;
};

// application may be null (the command line's first word is looked up as
// CreateProcessW does); directory null for the caller's. input and output
// are made inheritable. Nothing, with the last error set, on failure.
std::optional<StartedProcess> startProcess(const wchar_t* application, std::wstring commandLine, DWORD flags,
                                           const wchar_t* directory, HANDLE input, HANDLE output);

}  // namespace qxgrid
