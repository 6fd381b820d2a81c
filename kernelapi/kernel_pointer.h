// The module's one kernel pointer. Every module that links this library (the
// program, each catalog library) has a pointer of its own: qxextent stores
// it after a successful boot and shutdownKernel clears it.
#pragma once

#include "qx/kernel.h"

namespace zeljixo {

QxKernel* globalKernel();
void storeGlobalKernel(QxKernel* kernel);

}  // namespace zeljixo
