// A module whose entry gives no module.
#include "qx/kernel.h"

extern "C" __attribute__((visibility("default"))) QxModule* qxModuleCreate(QxKernel*, QxContext*) {
    return nullptr;
}
