/*
 * Creates the cradle module for a kernel and passes its calls on to runApplication. Callers hold
 * only a pointer to the api table inside the object, and the static routines turn it back into the
 * object. The module lives until its release routine is called.
 */
#include "runtime/cradle/cradle_module.h"

#include <new>
#include <type_traits>

#include "runtime/cradle/run.h"

namespace qxcradle {

CradleModule::CradleModule(QxKernel* kernel)
    : api_{{sizeof(QxCradleModule), &CradleModule::releaseThunk}, &CradleModule::runApplicationThunk},
      kernel_(kernel) {}

void CradleModule::releaseThunk(QxModule* module) {
    // The cast back is valid only while api_ is the first member of a standard-layout class; a
    // virtual method would break it.
    static_assert(std::is_standard_layout_v<CradleModule>);
    delete reinterpret_cast<CradleModule*>(module);
}

StatusCode CradleModule::runApplicationThunk(QxCradleModule* cradle, const CradleParams* params,
                                             AppMainRoutine appMain, const char16_t* appName,
                                             const char* /*notice: the program's, shown by nobody here*/,
                                             char** argumentVector) {
    if (!cradle || !params || !appMain) return qx::kMissingObject;
    auto* self = reinterpret_cast<CradleModule*>(cradle);
    // Turns a failed allocation into a status, as the caller of a function table expects no
    // exception.
    try {
        return runApplication(self->kernel_, cradle, *params, appMain, appName, argumentVector);
    } catch (const std::bad_alloc&) {
        return qx::kOutOfMemory;
    }
}

}  // namespace qxcradle

// Exported under its plain C name so that it can be looked up. The caller owns the result and ends
// it through release; null means no kernel or no memory.
extern "C" __attribute__((visibility("default"))) QxModule* qxModuleCreate(QxKernel* kernel,
                                                                           QxContext*) {
    if (!kernel) return nullptr;
    auto* cradle = new (std::nothrow) qxcradle::CradleModule(kernel);
    return cradle ? &cradle->api()->base : nullptr;
}
