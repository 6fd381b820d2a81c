// The cradle module qxecradl: runs the program's hosted main routine under
// the kernel.
#pragma once

#include "qx/cradle.h"

namespace qxcradle {

class CradleModule {
public:
    explicit CradleModule(QxKernel* kernel);
    CradleModule(const CradleModule&) = delete;
    CradleModule& operator=(const CradleModule&) = delete;

    QxCradleModule* api() { return &api_; }
    QxKernel* kernel() const { return kernel_; }

private:
    QxCradleModule api_;  // first: the module pointer converts back
    QxKernel* kernel_;

    static void releaseThunk(QxModule* module);
    static StatusCode runApplicationThunk(QxCradleModule* cradle, const CradleParams* params,
                                          AppMainRoutine appMain, const char16_t* appName,
                                          const char* notice, char** argumentVector);
};

}  // namespace qxcradle
