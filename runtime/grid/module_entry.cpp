// The library's entry: the kernel's loadModule calls qxModuleCreate. The
// module finds its default grid definition and the node runner beside its
// own library file.
#include <dlfcn.h>

#include <filesystem>
#include <new>

#include "qx/grid.h"
#include "runtime/grid/grid_module.h"
#include "runtime/grid/session_codeset.h"
#include "runtime/grid/state_directory.h"

extern "C" [[gnu::visibility("default")]] QxModule* qxModuleCreate(QxKernel* kernel, QxContext* context);

namespace {

std::string libraryDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&qxModuleCreate), &info) == 0 || !info.dli_fname) return ".";
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

}  // namespace

extern "C" QxModule* qxModuleCreate(QxKernel* kernel, QxContext* context) {
    try {
        const std::string directory = libraryDirectory();
        qxgrid::ModuleSetup setup;
        setup.definitionPath = qxgrid::chooseDefinitionPath(kernel, context, directory);
        setup.stateRoot = qxgrid::defaultStateRoot();
        setup.nodeRunner = directory + "/zelnode";
        setup.codeset = qxgrid::sessionCodesetOf(kernel);
        QxGridModule* module = qxgrid::createGridModule(std::move(setup));
        return module ? &module->base : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
