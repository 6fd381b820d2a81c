/*
 * Fills the table with the Win32 functions themselves and hands out one changeable copy for the
 * process.
 */
#include "runtime/fileio/system_calls_windows.h"

namespace qxfile {
namespace {

// The entries are matched by position, so their order must follow the members of SystemCalls.
const SystemCalls kDefaults{
    &::CreateFileW,         &::ReadFile,        &::WriteFile,       &::FlushFileBuffers,
    &::SetEndOfFile,        &::CloseHandle,     &::GetFileInformationByHandle,
    &::GetFileAttributesExW, &::SetFileAttributesW, &::CreateDirectoryW, &::RemoveDirectoryW,
    &::DeleteFileW,         &::FindFirstFileW,  &::FindNextFileW,   &::FindClose,
    &::DeviceIoControl,     &::GetFinalPathNameByHandleW,
};

}  // namespace

SystemCalls& systemCalls() {
    // A copy made at the first call; swapping its entries leaves kDefaults as it was.
    static SystemCalls table = kDefaults;
    return table;
}

const SystemCalls& defaultSystemCalls() { return kDefaults; }

}  // namespace qxfile
