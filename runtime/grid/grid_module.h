// The module object behind QxGridModule, for qxModuleCreate and the tests.
#pragma once

#include <string>

#include "qx/grid.h"
#include "runtime/grid/local_provider.h"
#include "runtime/grid/provider_session.h"

namespace qxgrid {

struct ModuleSetup {
    std::string definitionPath;  // the grid definition file
    std::string stateRoot;       // the local grid's state directory
    std::string nodeRunner;      // the path of zelnode
    std::string codeset = "UTF-8";  // the session's, in which the file module writes records
    int terminationGraceMs = kTerminationGraceMs;
    // How a session of the Slurm provider reaches the cluster; tests put a
    // client of their own here.
    SlurmOpener openSlurm = openSlurmLibrary;
};

// Null when memory runs out. The module's release deletes it.
QxGridModule* createGridModule(ModuleSetup setup);

// The definition that METAPROFILE names on the kernel's command line, else
// the default file beside the module library.
std::string chooseDefinitionPath(QxKernel* kernel, QxContext* context, const std::string& moduleDirectory);

}  // namespace qxgrid
