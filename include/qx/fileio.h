// The file module qxioe: the program's only way to the shared work directory.
// Paths are counted UTF-16 texts with '/' as the separator. Every operation
// ends with the address of the caller's QxFileCallContext; a failure returns a
// status of the 0x80BFE8.. family below and records its reason in the task
// context that the call context (or, for openFile, the open attributes) holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/kernel.h"
#include "qx/types.h"

extern "C" {

// 24 bytes that the caller owns; the module only reads them.
struct QxFileCallContext {
    QxContext* context;  // where failures are recorded; may be null
    std::int32_t option; // read by no operation of this module yet
    std::uint32_t reserved12;
    std::uint64_t reserved16;
};
static_assert(sizeof(QxFileCallContext) == 24);
static_assert(offsetof(QxFileCallContext, context) == 0);
static_assert(offsetof(QxFileCallContext, option) == 8);

// 136 bytes handed by address to openFile; the caller zero-fills them and
// sets the device, the record length and the context.
struct QxFileOpenAttributes {
    char16_t device[8];  // "DISK    " or all zero; not read
    std::uint32_t reserved16[2];
    std::int64_t recordLength;  // the caller's longest record, in units; not enforced
    std::uint32_t reserved32[2];
    std::uint8_t reserved40[88];
    QxContext* context;  // where openFile and the handle's writes record failures
};
static_assert(sizeof(QxFileOpenAttributes) == 136);
static_assert(offsetof(QxFileOpenAttributes, device) == 0);
static_assert(offsetof(QxFileOpenAttributes, recordLength) == 24);
static_assert(offsetof(QxFileOpenAttributes, context) == 128);

// A record file open for writing. Each write is one UTF-16 record, stored as
// one line in the session encoding.
struct QxFileHandle {
    std::uint64_t structSize;
    // data: the record's UTF-16 units, bytes: twice their count, no line end.
    StatusCode (*write)(QxFileHandle* handle, const void* data, std::int64_t bytes,
                        std::int64_t reserved1, std::int64_t reserved2, QxFileCallContext* call);
    // Closes the file and frees the handle, on every path.
    StatusCode (*close)(QxFileHandle* handle, QxFileCallContext* call);
};

inline constexpr std::int32_t kDirEntryFile = 0;
inline constexpr std::int32_t kDirEntryDirectory = 1;
inline constexpr std::int32_t kDirEntryOther = 2;  // device, socket, pipe
// A symbolic link, whatever it names (or whether it names anything): its own
// times, size 0. The program takes only kDirEntryDirectory for a job directory.
inline constexpr std::int32_t kDirEntryLink = 3;

// What a listing tells of one entry. The name belongs to the entry.
struct QxDirEntryInfo {
    WideText name;       // the entry's own name, not NUL-terminated ("." for the directory itself)
    std::uint64_t size;  // bytes of a file; 0 for other kinds
    double fallbackTime;   // modification time, a kernel date-time value
    double preferredTime;  // birth time, or exactly -1.0 where the file system keeps none
    std::int32_t kind;     // kDirEntry...
    std::int32_t reserved44;
};
static_assert(offsetof(QxDirEntryInfo, name) == 0);
static_assert(offsetof(QxDirEntryInfo, size) == 16);
static_assert(offsetof(QxDirEntryInfo, fallbackTime) == 24);
static_assert(offsetof(QxDirEntryInfo, preferredTime) == 32);
static_assert(offsetof(QxDirEntryInfo, kind) == 40);
static_assert(sizeof(QxDirEntryInfo) == 48);

// An entry as readEntry hands it out; valid until freeEntry or the listing's close.
struct QxDirEntry {
    QxDirEntryInfo* info;
};
static_assert(offsetof(QxDirEntry, info) == 0);

// readEntry's flags word as the program passes it: the entry with its times.
// Every entry of this module carries its times, so no other value is needed.
inline constexpr std::int64_t kReadEntryWithTimes = 0x1000000;

// The entries of one directory as they were when it was opened: the
// directory itself (".") first, then its entries in ascending byte order of
// their names as the file system holds them (UTF-8). A link among them is
// reported as a link and never followed.
struct QxDirListing {
    std::uint64_t structSize;
    // The next entry, or null after the last.
    QxDirEntry* (*readEntry)(QxDirListing* listing, std::int64_t flags, std::int64_t reserved1,
                             std::int64_t reserved2, QxFileCallContext* call);
    StatusCode (*freeEntry)(QxDirListing* listing, std::int64_t reserved, QxDirEntry* entry,
                            QxFileCallContext* call);
    // Frees the listing and every entry not handed back.
    StatusCode (*close)(QxDirListing* listing, QxFileCallContext* call);
};

// The module as loadModule(u"qxioe") returns it.
struct QxFileModule {
    QxModule base;

    // Creates (or replaces) a record file and opens it for writing. Null on
    // failure, with the status in *status; 0 there on success. The
    // description names the file in nothing but the caller's own messages.
    QxFileHandle* (*openFile)(QxFileModule* module, const char16_t* path, std::int64_t pathLength,
                              const QxFileOpenAttributes* attributes, std::int64_t reserved1,
                              std::int64_t reserved2, const char* description, StatusCode* status,
                              QxFileCallContext* call);

    // directory + '/' + name + '.' + extension; the separator is left out when
    // the directory is empty or already ends with one, the dot when the
    // extension is empty. The result has room for one more unit after it.
    StatusCode (*buildPath)(QxFileModule* module, const char16_t* directory,
                            std::int64_t directoryLength, const char16_t* name,
                            std::int64_t nameLength, const char16_t* extension,
                            std::int64_t extensionLength, WideText* path, QxFileCallContext* call);
    // Frees a path of buildPath and empties the WideText.
    StatusCode (*freePath)(QxFileModule* module, WideText* path, QxFileCallContext* call);

    // "/a/b/run.sh" gives "/a/b", "run.sh", "run", "sh". The extension follows
    // the file name's last dot unless that dot is its first or last unit. A
    // path without a file name (empty, or ending in '/') fails. Each part is
    // NUL-terminated and the module's until freePathParts.
    StatusCode (*splitPath)(QxFileModule* module, const char16_t* path, std::int64_t pathLength,
                            WideText* directory, WideText* fileName, WideText* baseName,
                            WideText* extension, QxFileCallContext* call);
    StatusCode (*freePathParts)(QxFileModule* module, WideText* directory, WideText* fileName,
                                WideText* baseName, WideText* extension, QxFileCallContext* call);

    // Copies a file, a symbolic link (as a link, never what it names) or a
    // whole directory tree to a destination that does not exist yet. A copy
    // that fails part-way removes what it made: a copy reported as done is
    // whole and on stable storage (every file and directory of it synced, and
    // its entry in the destination's directory), so that the caller may
    // delete the original right away.
    StatusCode (*copyPath)(QxFileModule* module, const char16_t* source, std::int64_t sourceLength,
                           const char16_t* destination, std::int64_t destinationLength,
                           QxFileCallContext* call);

    // 0 when the path names anything; kFileNotFound (not recorded: it is an
    // answer, not a failure) when it does not.
    StatusCode (*checkExists)(QxFileModule* module, const char16_t* path, std::int64_t pathLength,
                              QxFileCallContext* call);

    // One directory; its parent must exist, and an existing one fails.
    StatusCode (*createDirectory)(QxFileModule* module, const char16_t* path,
                                  std::int64_t pathLength, QxFileCallContext* call);

    // flags 0: a file, a link or an empty directory; kDeleteTree: everything
    // below as well (links are removed, never followed).
    StatusCode (*deletePath)(QxFileModule* module, const char16_t* path, std::int64_t pathLength,
                             std::int32_t flags, QxFileCallContext* call);

    // A listing, or null with the status in *status: kEmptyDirectory (not
    // recorded) for a directory without entries. *entryCount, when given,
    // receives the number of entries with "." counted. The reserved word and
    // the mode (the program passes 0 and 10) are not read.
    QxDirListing* (*openDirectory)(QxFileModule* module, const char16_t* path,
                                   std::int64_t pathLength, std::int64_t reserved,
                                   std::int32_t mode, std::int64_t* entryCount, StatusCode* status,
                                   QxFileCallContext* call);

    // --- Appended slots: a caller tests base.structSize before using one.

    // 0 when the path (a link itself, not what it points to) belongs to the
    // calling user or to the administrator; kFileNotOwned, recorded with the
    // path, when it belongs to anyone else; kFileNotFound when it is absent.
    StatusCode (*checkOwner)(QxFileModule* module, const char16_t* path, std::int64_t pathLength,
                             QxFileCallContext* call);
};

// True when the module's table reaches the slot at that offset.
constexpr bool hasFileModuleSlot(const QxFileModule* module, std::size_t slotOffset) {
    return module->base.structSize >= slotOffset + sizeof(void*);
}

inline constexpr std::int32_t kDeleteTree = 1;

}  // extern "C"

namespace qx {

// Statuses of the file module. Each recorded one takes the path concerned as
// a NUL-terminated UTF-16 argument; the kernel holds their texts.
// (0x80BFE826, kEmptyDirectory, is in qx/types.h.)
inline constexpr StatusCode kFileNotFound = 0x80BFE801;     // path
inline constexpr StatusCode kFileExists = 0x80BFE810;       // path
inline constexpr StatusCode kFileNoRoom = 0x80BFE811;       // path (ENOSPC, EDQUOT)
inline constexpr StatusCode kFileNotPermitted = 0x80BFE812; // path (EACCES, EPERM, EROFS)
inline constexpr StatusCode kFileIoError = 0x80BFE813;      // path, the system's reason
inline constexpr StatusCode kFileBadPath = 0x80BFE814;      // path: empty, a NUL, broken UTF-16, no file name
inline constexpr StatusCode kFileCopyIntoItself = 0x80BFE815;  // source, destination
inline constexpr StatusCode kFileNotOwned = 0x80BFE816;     // path

}  // namespace qx
