/*
 * Finds the library's directory from the address of ownDirectory itself, with "." as the fallback;
 * the module's reference count stays unchanged, so no handle needs freeing.
 */
#include <windows.h>

#include "runtime/grid/module_location.h"
#include "runtime/grid/windows_text.h"

namespace qxgrid {

const char kNodeRunnerName[] = "zelnode.exe";

std::string ownDirectory() {
    HMODULE self = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&ownDirectory), &self)) {
        return ".";
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return ".";
        // A length equal to the buffer's size means a truncated path, so the buffer doubles, from
        // 260 to 520 and on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return utf8Of(path.substr(0, path.find_last_of(L"\\/")));
}

}  // namespace qxgrid
