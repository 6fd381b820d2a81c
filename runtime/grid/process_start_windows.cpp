/*
 * Starts a process with the given standard handles by naming them in an attribute list passed to
 * CreateProcessW. The list lives in local storage and refers to a local array, so both must last
 * until the process has been created. A step that fails returns nothing, and the list is released
 * on the way out.
 */
#include "runtime/grid/process_start_windows.h"

#include <memory>
#include <vector>

namespace qxgrid {
namespace {

// Ends the list without freeing its memory, which belongs to the vector declared before the holder
// and so destroyed after it.
struct AttributeListDelete {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const { ::DeleteProcThreadAttributeList(list); }
};

}  // namespace

std::optional<StartedProcess> startProcess(const wchar_t* application, std::wstring commandLine, DWORD flags,
                                           const wchar_t* directory, HANDLE input, HANDLE output) {
    HANDLE inherited[] = {input, output};
    // A handle in the list must also be inheritable, or the process cannot be created; the flag
    // stays set on the caller's handles afterwards.
    for (const HANDLE handle : inherited) ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return std::nullopt;
    // Held only once initialised, so the delete never runs on raw storage.
    const std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, AttributeListDelete> held(attributes);
    // Only these two handles go to the new process.
    const SIZE_T listed = input == output ? sizeof(HANDLE) : sizeof inherited;
    // The list keeps a pointer to the array, not a copy. When input and output are the same handle
    // it is listed once.
    if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, listed, nullptr,
                                     nullptr)) {
        return std::nullopt;
    }
    STARTUPINFOEXW startup{};
    // The size of the extended structure, together with EXTENDED_STARTUPINFO_PRESENT, makes the
    // system read the attribute list.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = output;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION created{};
    // CreateProcessW may write into the command line, hence the function's own copy; inheritance
    // must be TRUE for a handle list to be accepted.
    if (!::CreateProcessW(application, commandLine.data(), nullptr, nullptr, TRUE,
                          flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr, directory,
                          &startup.StartupInfo, &created)) {
        return std::nullopt;
    }
    return StartedProcess{WindowsHandle(created.hProcess), WindowsHandle(created.hThread), created.dwProcessId};
}

}  // namespace qxgrid
