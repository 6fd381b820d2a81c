// Loading modules by name from the QXPATH directories.
//
// The first directory that holds "<name>.so" decides: a library there that
// does not load, lacks qxModuleCreate or whose entry gives no module is a
// failure with its reason, not a reason to look further. The libraries stay
// loaded until the kernel ends, since the modules made from them may live
// that long.
#pragma once

#include <string_view>
#include <vector>

#include "qx/kernel.h"
#include "runtime/kernel/shared_library.h"

namespace qxrt {

class ModuleLoader {
public:
    ModuleLoader() = default;
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;
    ~ModuleLoader();

    // Null with the reason recorded in the context when there is no module.
    QxModule* load(QxKernel* kernel, std::u16string_view name, QxContext* context);
    std::size_t libraryCount() const { return libraries_.size(); }

private:
    std::vector<SharedLibrary> libraries_;
};

}  // namespace qxrt
