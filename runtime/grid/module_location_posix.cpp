/*
 * Finds the library's directory by asking the dynamic loader which file holds ownDirectory itself,
 * with "." as the fallback.
 */
#include <dlfcn.h>

#include <filesystem>

#include "runtime/grid/module_location.h"

namespace qxgrid {

const char kNodeRunnerName[] = "zelnode";

std::string ownDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownDirectory), &info) == 0 || !info.dli_fname) return ".";
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

}  // namespace qxgrid
