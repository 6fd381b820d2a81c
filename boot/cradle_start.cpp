/*
 * Takes a program from kernel boot to shutdown and turns each outcome into a result code.
 * startCradle boots the kernel, asks it for a registered cradle handle, loads the cradle module
 * and hands it the program's main routine. The caller's buffer and length pass through the steps,
 * and the step that fails leaves its text there. Once the kernel is up, all outcomes meet in one
 * tail that releases the module, if there is one, and then shuts the kernel down.
 */
#include "boot/cradle_start.h"

#include <string_view>

#include "boot/boot_text.h"
#include "boot/kernel_boot.h"

namespace zeljixo {

const char kOwnerNotice[] = " Copyright (C) 2011-2026 The zeljixo developers. All rights reserved.";

namespace {

constexpr std::u16string_view kCradleHandleName = u"QXCRADLE.HANDLE";
constexpr std::u16string_view kCradleModuleName = u"qxecradl";
constexpr std::string_view kAlreadyStarted = "Cradle support was already started";
constexpr std::string_view kNotLoaded = "Failed to load cradle support";
constexpr std::string_view kNotInitialized = "Failed to initialize cradle support";

// Both pointers are needed, since copyBootText reads the capacity through textLength. It also
// overwrites that capacity with the length, so one start can leave only one text.
void leaveText(std::string_view message, char* text, std::int64_t* textLength) {
    if (text && textLength) copyBootText(message, text, textLength);
}

// Only the status matters: 0 means a cradle has registered itself.
bool holdsCradleHandle(QxKernel* kernel) {
    void* handle = nullptr;
    std::int64_t size = sizeof(handle);
    return kernel->getNamedValue(kernel, kCradleHandleName.data(),
                                 static_cast<std::int64_t>(kCradleHandleName.size()), kValuePointer,
                                 &handle, &size) == 0;
}

QxCradleModule* loadCradle(QxKernel* kernel) {
    QxModule* module = kernel->loadModule(kernel, kCradleModuleName.data(),
                                          static_cast<std::int64_t>(kCradleModuleName.size()),
                                          kernel->taskContext);
    // A failed load stays null through the cast, which is what startCradle tests.
    return reinterpret_cast<QxCradleModule*>(module);
}

// The run's status as a result. A program that ran and failed is not a failed
// start: it gives result 4 without the start-up text, so that the exit status
// tells the failure and nothing misleading is shown.
int runResult(StatusCode status, char* text, std::int64_t* textLength) {
    if (status == 0 || status == qx::kCradleRunEnded) return kCradleStarted;
    if (status == qx::kCradleAppFailed) {
        // The buffer is left as it was; the zero keeps the caller from taking its own capacity for
        // a text length.
        if (textLength) *textLength = 0;
    } else {
        leaveText(kNotInitialized, text, textLength);
    }
    return kCradleRunFailed;
}

}  // namespace

int startCradle(const CradleParams* params, AppMainRoutine appMain, char* text,
                std::int64_t* textLength, const char16_t* appName) {
    QxKernel* kernel = bootKernel(params->argumentCount, params->argumentVector, text, textLength);
    // bootKernel has already left its text and taken down what it loaded, so the common tail is
    // not needed.
    if (!kernel) return kKernelNotBooted;

    int result = kCradleStarted;
    QxCradleModule* cradle = nullptr;
    // Asked before loading, so a refused start does not load the module at all.
    if (holdsCradleHandle(kernel)) {
        leaveText(kAlreadyStarted, text, textLength);
        result = kCradleAlreadyStarted;
    } else if (cradle = loadCradle(kernel); !cradle) {
        leaveText(kNotLoaded, text, textLength);
        result = kCradleNotLoaded;
    } else {
        const StatusCode status = cradle->runApplication(cradle, params, appMain, appName,
                                                         kOwnerNotice, params->argumentVector);
        result = runResult(status, text, textLength);
    }

    // The module goes first, because shutdownKernel ends the kernel that loaded it. The pointer is
    // null for results 2 and 3.
    if (cradle) cradle->base.release(&cradle->base);
    shutdownKernel(kernel);
    return result;
}

}  // namespace zeljixo
