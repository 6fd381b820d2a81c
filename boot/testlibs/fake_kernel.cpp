/*
 * Builds a kernel record whose function pointers lead to the functions below, each of which logs
 * its call. qxBoot allocates the record, and the later calls cast the QxKernel pointer back to
 * reach the fields behind it. loadModule keeps the handle of the cradle library there for
 * terminate, which closes it and frees the record. So terminate must come last, after the cradle
 * has been released, as the code of its release lives in that library.
 */
#include "boot/testlibs/fake_kernel.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "boot/testlibs/fake_log.h"
#include "qx/cradle.h"

namespace {

std::string narrow(const char16_t* text, std::int64_t length) {
    std::string out;
    for (std::int64_t i = 0; i < length; ++i) out += static_cast<char>(text[i]);
    return out;
}

// Works only while kernel is the first member of FakeKernel.
FakeKernel* fake(QxKernel* kernel) { return reinterpret_cast<FakeKernel*>(kernel); }

StatusCode terminate(QxKernel* kernel) {
    appendToFakeLog("terminate");
    FakeKernel* self = fake(kernel);
    // The handle is null when no cradle was loaded, as qxBoot zeroes the record.
    if (self->cradleLibrary) dlclose(self->cradleLibrary);
    delete self;
    return 0;
}

StatusCode getNamedValue(QxKernel*, const char16_t* name, std::int64_t nameLength, std::int32_t type,
                         void* value, std::int64_t* size) {
    // A null size is logged as -1.
    appendToFakeLog("getNamedValue " + narrow(name, nameLength) + " " + std::to_string(nameLength) + " " +
        std::to_string(type) + " " + std::to_string(size ? *size : -1));
    // The value handed out is the address of the caller's own output, a pointer that is not null
    // and must not be used as a module.
    if (narrow(name, nameLength) == "QXCRADLE.HANDLE" && std::getenv("FAKE_KERNEL_HOLDS_CRADLE")) {
        *static_cast<void**>(value) = value;
        return 0;
    }
    return qx::kMissingObject;
}

QxModule* loadModule(QxKernel* kernel, const char16_t* name, std::int64_t nameLength,
                     QxContext* context) {
    FakeKernel* self = fake(kernel);
    appendToFakeLog("loadModule " + narrow(name, nameLength) + " " + std::to_string(nameLength) +
        (context == &self->context ? " taskContext" : " otherContext"));
    const char* file = std::getenv("FAKE_CRADLE_LIBRARY");
    // The name is checked before dlopen, so a wrong name gives null without loading the file.
    if (narrow(name, nameLength) != "qxecradl" || !file) return nullptr;
    self->cradleLibrary = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!self->cradleLibrary) return nullptr;
    auto create = reinterpret_cast<QxModuleEntry>(dlsym(self->cradleLibrary, kModuleEntryName));
    return create ? create(kernel, context) : nullptr;
}

}  // namespace

extern "C" QxKernel* qxBoot(std::int64_t argumentCount, char** argumentVector, char*, std::int64_t*) {
    auto* self = new FakeKernel{};
    self->kernel.structSize = sizeof(QxKernel);
    self->kernel.terminate = terminate;
    self->kernel.getNamedValue = getNamedValue;
    self->kernel.loadModule = loadModule;
    self->kernel.taskContext = &self->context;
    self->kernel.systemServices = &self->services;
    self->kernel.bootWord = kFakeBootWord;
    self->kernel.bootValue = kFakeBootValue;
    self->services.structSize = sizeof(QxSystemServices);
    self->argumentCount = argumentCount;
    self->argumentVector = argumentVector;
    self->fileName = FAKE_KERNEL_FILE;
    appendToFakeLog(std::string("qxBoot ") + FAKE_KERNEL_FILE);
    return &self->kernel;
}
