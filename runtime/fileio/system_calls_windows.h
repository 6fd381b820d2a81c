// Every system call of the file module on Windows goes through one table, so
// that a test can swap an entry to make a disk full or a rename fail and put
// it back. Paths are UTF-16 (native_path_windows.h).
#pragma once

#include <windows.h>

namespace qxfile {

struct SystemCalls {
    HANDLE(WINAPI* createFile)(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE model);
    BOOL(WINAPI* readFile)(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped);
    BOOL(WINAPI* writeFile)(HANDLE file, LPCVOID data, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped);
    BOOL(WINAPI* flushFileBuffers)(HANDLE file);
    BOOL(WINAPI* setEndOfFile)(HANDLE file);
    BOOL(WINAPI* closeHandle)(HANDLE handle);
    BOOL(WINAPI* getFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
    // The entry's own attributes and times: a link is not followed.
    BOOL(WINAPI* getFileAttributesEx)(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information);
    BOOL(WINAPI* setFileAttributes)(LPCWSTR path, DWORD attributes);
    BOOL(WINAPI* createDirectory)(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
    BOOL(WINAPI* removeDirectory)(LPCWSTR path);
    BOOL(WINAPI* deleteFile)(LPCWSTR path);
    HANDLE(WINAPI* findFirstFile)(LPCWSTR pattern, LPWIN32_FIND_DATAW found);
    BOOL(WINAPI* findNextFile)(HANDLE search, LPWIN32_FIND_DATAW found);
    BOOL(WINAPI* findClose)(HANDLE search);
    // A reparse point's data, read and written whole (FSCTL_GET/SET_REPARSE_POINT).
    BOOL(WINAPI* deviceIoControl)(HANDLE device, DWORD code, LPVOID in, DWORD inBytes, LPVOID out,
                                  DWORD outBytes, LPDWORD returned, LPOVERLAPPED overlapped);
    DWORD(WINAPI* getFinalPathNameByHandle)(HANDLE file, LPWSTR path, DWORD capacity, DWORD flags);
};

// The table in use; tests assign entries and restore the defaults.
SystemCalls& systemCalls();
const SystemCalls& defaultSystemCalls();

}  // namespace qxfile
