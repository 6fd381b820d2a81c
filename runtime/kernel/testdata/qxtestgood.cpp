// A module that starts.
#include "runtime/kernel/testdata/test_module.h"

namespace {
// The cast back works because base is the first member of TestModule; the delete pairs with the
// new in qxModuleCreate.
void releaseModule(QxModule* module) { delete reinterpret_cast<TestModule*>(module); }
}  // namespace

extern "C" __attribute__((visibility("default"))) QxModule* qxModuleCreate(QxKernel* kernel,
                                                                           QxContext* context) {
    auto* module = new TestModule{{sizeof(TestModule), &releaseModule}, kernel, context};
    return &module->base;
}
