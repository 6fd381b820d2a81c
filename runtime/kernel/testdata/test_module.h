// What the test modules hand back, so that the tests can see what the kernel
// passed to qxModuleCreate.
#pragma once

#include "qx/kernel.h"

struct TestModule {
    QxModule base;
    QxKernel* kernel;
    QxContext* context;
};
