// The encoding of the stage-in list. The file module writes each record in
// the submitting process's session encoding, as the kernel's locale service
// names it; the module tells the node runner that encoding's name, and the
// runner turns the list into the names the file system holds (UTF-8).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qx/kernel.h"

namespace qxgrid {

// The iconv name of the kernel's session encoding; "UTF-8" without a kernel
// or a locale service, as the file module then writes UTF-8 too.
std::string sessionCodesetOf(QxKernel* kernel);

// The text in UTF-8, or nothing when it is not valid in the codeset (or
// iconv does not know the codeset).
std::optional<std::string> toUtf8(std::string_view text, const std::string& codeset);

}  // namespace qxgrid
