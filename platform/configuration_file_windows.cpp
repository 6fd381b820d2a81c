// Configuration files on Windows.
#include <windows.h>

#include <io.h>

#include <cstdio>

#include "platform/platform.h"

namespace zeljixo::platform {

// Windows keeps who may write a file in its access list, which the user's
// own directories already guard: the check here is that the file is one of
// the disk's, not a pipe or a device that could hold the reader up.
ConfigurationFile openConfigurationFile(const char* path, bool) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return {nullptr, FileRefusal::cannotOpen};
    FileHandle handle(file);
    const auto osHandle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    if (::GetFileType(osHandle) != FILE_TYPE_DISK) return {nullptr, FileRefusal::notRegular};
    DWORD attributes = ::GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {nullptr, FileRefusal::notRegular};
    return {std::move(handle), FileRefusal::none};
}

}  // namespace zeljixo::platform
