// The fake cradle of the boot tests: checks what the program hands to
// runApplication, calls appMain once and returns FAKE_CRADLE_STATUS (default
// 0x807FC3C0, a normal end). A broken contract gives a status of its own.
#include <cstdlib>
#include <string>

#include "boot/testlibs/fake_log.h"
#include "qx/argv.h"
#include "qx/cradle.h"

namespace {

// Returned when a check on the arguments fails, which lets a test tell a refused call from a
// finished run.
constexpr StatusCode kContractBroken = 0xBAD0C0DE;

// Stops at the terminator, and a null text gives an empty string. Each unit is cut to one char, so
// only ASCII text comes through unchanged.
std::string narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

// The module must stay the first member: runApplication and release cast the module pointer they
// receive back to FakeCradle.
struct FakeCradle {
    QxCradleModule module;
    QxKernel* kernel;
};

StatusCode runApplication(QxCradleModule* cradle, const CradleParams* params, AppMainRoutine appMain,
                          const char16_t* appName, const char* notice, char** argumentVector) {
    appendToFakeLog("runApplication " + narrow(appName) + " notice[" + (notice ? notice : "") + "]");
    // The notice must begin with a blank, and argumentVector must be the very pointer held in
    // params, not an equal copy. The log line comes first, so a refused call shows there too.
    if (!params || !appMain || !notice || notice[0] != ' ' ||
        argumentVector != params->argumentVector) {
        return kContractBroken;
    }
    QxApplication application{sizeof(QxApplication), nullptr,
                              reinterpret_cast<FakeCradle*>(cradle)->kernel, 0};
    QxArgvSet arguments{};
    arguments.name = appName;
    arguments.id = 1;
    const int answer = appMain(&application, &arguments);
    appendToFakeLog("appMain " + std::to_string(answer));
    const char* status = std::getenv("FAKE_CRADLE_STATUS");
    // Base 0 lets the variable be written as 0x10 (16) or 10 (ten). The answer of appMain goes to
    // the log alone and does not change the status.
    return status ? static_cast<StatusCode>(std::strtoul(status, nullptr, 0)) : qx::kCradleRunEnded;
}

void release(QxModule* module) {
    appendToFakeLog("release");
    delete reinterpret_cast<FakeCradle*>(module);
}

}  // namespace

extern "C" QxModule* qxModuleCreate(QxKernel* kernel, QxContext*) {
    auto* cradle = new FakeCradle{};
    cradle->module.base.structSize = sizeof(QxCradleModule);
    cradle->module.base.release = release;
    cradle->module.runApplication = runApplication;
    cradle->kernel = kernel;
    return &cradle->module.base;
}
