// What the Windows files of the local grid share with those of the file
// module: UTF-8 paths and texts in the UTF-16 form of the wide calls, and
// handles that close themselves; an entry's attributes; and the system's
// words for an error code.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "runtime/fileio/native_path_windows.h"
#include "runtime/fileio/system_error_text.h"
#include "runtime/kernel/utf.h"

namespace qxgrid {

// The file module's conversions serve: the texts are well-formed UTF-8.
inline std::wstring wideOf(std::string_view utf8) { return qxfile::widePathOf(utf8); }
inline std::string utf8Of(std::wstring_view wide) { return qxfile::nativePathOf(wide); }

// The system's text for the code, on one line, as the file module words it.
inline std::string windowsErrorText(DWORD error) {
    return qxrt::utf16ToUtf8(qxfile::systemErrorText(static_cast<int>(error)));
}

// A handle that closes itself.
using WindowsHandle = qxfile::OwnedHandle;

// An entry's own attributes (a link not followed) and what they tell.
using qxfile::attributesOf;
using qxfile::isDirectory;
using qxfile::isLink;
using qxfile::isMissing;

}  // namespace qxgrid
