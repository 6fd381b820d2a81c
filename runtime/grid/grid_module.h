// The module object behind QxGridModule, for qxModuleCreate and the tests.
#pragma once

#include <string>

#include "qx/grid.h"

namespace qxgrid {

struct ModuleSetup {
    std::string definitionPath;  // the grid definition file
    std::string stateRoot;       // the local grid's state directory
    std::string nodeRunner;      // the path of zelnode
};

// Null when memory runs out. The module's release deletes it.
QxGridModule* createGridModule(ModuleSetup setup);

// The definition that METAPROFILE names on the kernel's command line, else
// the default file beside the module library.
std::string chooseDefinitionPath(QxKernel* kernel, QxContext* context, const std::string& moduleDirectory);

}  // namespace qxgrid
