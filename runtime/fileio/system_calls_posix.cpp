#include "runtime/fileio/system_calls.h"

#include <stdlib.h>
#include <unistd.h>

namespace qxfile {
namespace {

// open is variadic in the C library; the table needs a fixed signature.
int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

constexpr SystemCalls kDefaults{
    &openFile, &::read,     &::write,   &::close,    &::mkdir,    &::rmdir,
    &::unlink, &::lstat,    &::statx,   &::opendir,  &::getdents64, &::readdir,  &::closedir,
    &::readlink, &::symlink, &::realpath, &::fsync,
};

}  // namespace

SystemCalls& systemCalls() {
    static SystemCalls table = kDefaults;
    return table;
}

const SystemCalls& defaultSystemCalls() { return kDefaults; }

}  // namespace qxfile
