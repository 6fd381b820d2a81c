#include "runtime/grid/system_calls.h"

#include <cstdio>
#include <unistd.h>

namespace qxgrid {
namespace {

// open is variadic in the C library; the table needs a fixed signature.
int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

constexpr SystemCalls kDefaults{
    &openFile, &::read, &::write, &::fsync, &::close, &::rename, &::unlink, &::mkdir, &::kill,
};

}  // namespace

SystemCalls& systemCalls() {
    static SystemCalls table = kDefaults;
    return table;
}

const SystemCalls& defaultSystemCalls() { return kDefaults; }

}  // namespace qxgrid
