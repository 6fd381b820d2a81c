// The program's main routine under the runtime kernel, called by the cradle.
#pragma once

#include "qx/argv.h"
#include "qx/kernel.h"

namespace zeljixo {

int appMain(QxApplication* application, QxArgvSet* arguments);

}  // namespace zeljixo
