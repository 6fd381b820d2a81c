// The library's entry: the kernel's loadModule calls qxModuleCreate. The
// module finds its default grid definition and the node runner beside its
// own library file.
#include <new>

#include "qx/grid.h"
#include "runtime/grid/grid_module.h"
#include "runtime/grid/module_location.h"
#include "runtime/grid/session_codeset.h"
#include "runtime/grid/state_directory.h"

extern "C" [[gnu::visibility("default")]] QxModule* qxModuleCreate(QxKernel* kernel, QxContext* context);

extern "C" QxModule* qxModuleCreate(QxKernel* kernel, QxContext* context) {
    try {
        const std::string directory = qxgrid::ownDirectory();
        qxgrid::ModuleSetup setup;
        setup.definitionPath = qxgrid::chooseDefinitionPath(kernel, context, directory);
        setup.stateRoot = qxgrid::defaultStateRoot();
        setup.nodeRunner = directory + "/" + qxgrid::kNodeRunnerName;
        setup.codeset = qxgrid::sessionCodesetOf(kernel);
        QxGridModule* module = qxgrid::createGridModule(std::move(setup));
        return module ? &module->base : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
