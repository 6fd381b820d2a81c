// A library in the module path that is no module: it lacks qxModuleCreate.
extern "C" __attribute__((visibility("default"))) int qxSomethingElse() { return 1; }
