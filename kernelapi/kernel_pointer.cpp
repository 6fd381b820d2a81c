/*
 * Keeps one kernel pointer, null until stored, and never frees it.
 */
#include "kernelapi/kernel_pointer.h"

namespace zeljixo {
namespace {
QxKernel* theKernel = nullptr;
}

QxKernel* globalKernel() { return theKernel; }
void storeGlobalKernel(QxKernel* kernel) { theKernel = kernel; }

}  // namespace zeljixo
