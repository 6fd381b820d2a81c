// The file module qxioe: loaded by name through the kernel; the grid job
// service reaches the shared work directory through its table alone.
#include <new>
#include <optional>
#include <string>

#include "qx/fileio.h"
#include "runtime/fileio/dir_listing.h"
#include "runtime/fileio/file_status.h"
#include "runtime/fileio/file_tree.h"
#include "runtime/fileio/owner_check.h"
#include "runtime/fileio/path_text.h"
#include "runtime/fileio/record_file.h"

namespace qxfile {
namespace {

// Created by qxModuleCreate and deleted by releaseModule, which gets back to it from the base at
// the front of the table.
struct FileModule {
    QxFileModule table;  // first, so that the module pointer leads back here
    QxKernel* kernel;    // for the session encoding; may be null
};

// A caller's path in the system's form, or the bad-path status recorded.
std::optional<std::string> nativeOrFail(std::u16string_view path, QxContext* context, StatusCode& status) {
    auto native = nativePath(path);
    // status is written only when the conversion fails, so callers look at it only after an empty
    // result.
    if (!native) status = recordFailure(context, qx::kFileBadPath, path);
    return native;
}

// A NUL-terminated copy that the caller frees with freeWide.
WideText newWide(std::u16string_view text) {
    // The trailing parentheses zero the array, which supplies the final NUL. The length leaves it
    // out: "run" takes four units and has length 3.
    auto* units = new char16_t[text.size() + 1]();
    text.copy(units, text.size());
    return {units, static_cast<std::int64_t>(text.size())};
}

// Accepts a null pointer, and empties the text after deleting it, so that freeing the same
// WideText twice does no harm.
void freeWide(WideText* text) {
    if (!text) return;
    delete[] text->text;
    *text = {nullptr, 0};
}

// Runs an operation, turning a failed allocation into the kernel's status.
template <typename Operation>
StatusCode guarded(Operation operation) {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return qx::kOutOfMemory;
    }
}

// Opens a record file for writing. The context in the attributes takes precedence over the one of
// the call, and a caller that passes no status pointer still gets a null handle on failure.
QxFileHandle* openFile(QxFileModule* module, const char16_t* path, std::int64_t pathLength,
                       const QxFileOpenAttributes* attributes, std::int64_t, std::int64_t, const char*,
                       StatusCode* status, QxFileCallContext* call) {
    StatusCode ignored = 0;
    StatusCode& result = status ? *status : ignored;
    QxContext* context = attributes && attributes->context ? attributes->context : contextOf(call);
    QxFileHandle* handle = nullptr;
    // The lambda returns the status and sets the handle by reference; on each early return the
    // handle is still null.
    result = guarded([&]() -> StatusCode {
        if (!module) return qx::kMissingObject;
        const std::u16string wide(viewOf(path, pathLength));
        StatusCode failure = 0;
        const auto native = nativeOrFail(wide, context, failure);
        if (!native) return failure;
        // The cast relies on the table being the first member of FileModule. This is the one table
        // function that needs the kernel, for the encoding in which the records are written.
        const SessionEncoding encoding = sessionEncodingOf(reinterpret_cast<FileModule*>(module)->kernel);
        StatusCode opened = 0;
        handle = openRecordFile(context, wide, *native, encoding, &opened);
        return opened;
    });
    return handle;
}

StatusCode buildPath(QxFileModule*, const char16_t* directory, std::int64_t directoryLength,
                     const char16_t* name, std::int64_t nameLength, const char16_t* extension,
                     std::int64_t extensionLength, WideText* path, QxFileCallContext* call) {
    // Checked before the result is emptied, as there would be nothing to empty. From then on the
    // caller may pass the result to freePath whatever status comes back.
    if (!path) return qx::kMissingObject;
    *path = {nullptr, 0};
    const std::u16string_view nameText = viewOf(name, nameLength);
    // With no name there is no full path to report, so the failure is recorded with the
    // directory's text.
    if (nameText.empty()) return recordFailure(contextOf(call), qx::kFileBadPath, viewOf(directory, directoryLength));
    return guarded([&]() -> StatusCode {
        *path = newWide(buildPathText(viewOf(directory, directoryLength), nameText,
                                      viewOf(extension, extensionLength)));
        return 0;
    });
}

StatusCode freePath(QxFileModule*, WideText* path, QxFileCallContext*) {
    freeWide(path);
    return 0;
}

// Gives four separately allocated texts, to be released with freePathParts. For "C:\prog.exe" they
// are "C:\", "prog.exe", "prog" and "exe".
StatusCode splitPath(QxFileModule*, const char16_t* path, std::int64_t pathLength, WideText* directory,
                     WideText* fileName, WideText* baseName, WideText* extension, QxFileCallContext* call) {
    if (!directory || !fileName || !baseName || !extension) return qx::kMissingObject;
    // Emptied before anything is allocated: if memory runs out at the third part, the first two
    // can be freed and the others are null, which freeWide accepts.
    for (WideText* part : {directory, fileName, baseName, extension}) *part = {nullptr, 0};
    return guarded([&]() -> StatusCode {
        const std::u16string_view text = viewOf(path, pathLength);
        const auto parts = splitPathText(text);
        if (!parts) return recordFailure(contextOf(call), qx::kFileBadPath, text);
        *directory = newWide(parts->directory);
        *fileName = newWide(parts->fileName);
        *baseName = newWide(parts->baseName);
        *extension = newWide(parts->extension);
        return 0;
    });
}

StatusCode freePathParts(QxFileModule*, WideText* directory, WideText* fileName, WideText* baseName,
                         WideText* extension, QxFileCallContext*) {
    for (WideText* part : {directory, fileName, baseName, extension}) freeWide(part);
    return 0;
}

// Both paths are converted before anything is copied. The source goes first, so when both are bad
// only the source is recorded.
StatusCode copyPath(QxFileModule*, const char16_t* source, std::int64_t sourceLength,
                    const char16_t* destination, std::int64_t destinationLength, QxFileCallContext* call) {
    QxContext* context = contextOf(call);
    return guarded([&]() -> StatusCode {
        StatusCode failure = 0;
        const auto from = nativeOrFail(viewOf(source, sourceLength), context, failure);
        if (!from) return failure;
        const auto to = nativeOrFail(viewOf(destination, destinationLength), context, failure);
        if (!to) return failure;
        return copyEntry(context, *from, *to);
    });
}

StatusCode checkExists(QxFileModule*, const char16_t* path, std::int64_t pathLength, QxFileCallContext* call) {
    return guarded([&]() -> StatusCode {
        // A path that cannot name a file names nothing: the answer, not a failure.
        const auto native = nativePath(viewOf(path, pathLength));
        if (!native) return qx::kFileNotFound;
        return checkPathExists(contextOf(call), *native);
    });
}

StatusCode createDirectory(QxFileModule*, const char16_t* path, std::int64_t pathLength,
                           QxFileCallContext* call) {
    QxContext* context = contextOf(call);
    return guarded([&]() -> StatusCode {
        StatusCode failure = 0;
        const auto native = nativeOrFail(viewOf(path, pathLength), context, failure);
        // An empty native means that nativeOrFail has recorded the bad path and put its status
        // into failure.
        return native ? makeDirectory(context, *native) : failure;
    });
}

StatusCode deletePath(QxFileModule*, const char16_t* path, std::int64_t pathLength, std::int32_t flags,
                      QxFileCallContext* call) {
    QxContext* context = contextOf(call);
    return guarded([&]() -> StatusCode {
        StatusCode failure = 0;
        const auto native = nativeOrFail(viewOf(path, pathLength), context, failure);
        // Only the kDeleteTree bit is looked at; other bits in flags have no effect.
        return native ? deleteEntry(context, *native, (flags & kDeleteTree) != 0) : failure;
    });
}

// Follows the pattern of openFile: the listing is returned, the status goes through the pointer if
// there is one. The unnamed length and mode parameters are ignored.
QxDirListing* openDirectory(QxFileModule*, const char16_t* path, std::int64_t pathLength, std::int64_t,
                            std::int32_t, std::int64_t* entryCount, StatusCode* status,
                            QxFileCallContext* call) {
    StatusCode ignored = 0;
    StatusCode& result = status ? *status : ignored;
    QxContext* context = contextOf(call);
    QxDirListing* listing = nullptr;
    result = guarded([&]() -> StatusCode {
        StatusCode failure = 0;
        const auto native = nativeOrFail(viewOf(path, pathLength), context, failure);
        if (!native) return failure;
        StatusCode opened = 0;
        listing = openListing(context, *native, entryCount, &opened);
        return opened;
    });
    return listing;
}

StatusCode checkOwner(QxFileModule*, const char16_t* path, std::int64_t pathLength,
                      QxFileCallContext* call) {
    QxContext* context = contextOf(call);
    return guarded([&]() -> StatusCode {
        StatusCode failure = 0;
        const std::u16string_view text = viewOf(path, pathLength);
        const auto native = nativeOrFail(text, context, failure);
        // The caller's own text goes along with the native path.
        return native ? checkOwnedByCaller(context, *native, text) : failure;
    });
}

// The base is the first member of the table and the table the first of FileModule, so all three
// share one address and the cast finds the whole object.
void releaseModule(QxModule* module) { delete reinterpret_cast<FileModule*>(module); }

}  // namespace
}  // namespace qxfile

// The entry point, exported with C linkage so that it can be found by its plain name. The kernel
// pointer is kept, not owned, and must outlive the module's use of it.
extern "C" [[gnu::visibility("default")]] QxModule* qxModuleCreate(QxKernel* kernel, QxContext*) {
    using namespace qxfile;
    // The nothrow form reports a failed allocation as null, so no exception crosses the C
    // boundary.
    auto* module = new (std::nothrow) FileModule{};
    if (!module) return nullptr;
    // The functions are assigned by position and must stay in the order of QxFileModule's fields.
    // The size given is that of the public table, not of FileModule with its private kernel
    // pointer.
    module->table = {{sizeof(QxFileModule), &releaseModule},
                     &openFile,
                     &buildPath,
                     &freePath,
                     &splitPath,
                     &freePathParts,
                     &copyPath,
                     &checkExists,
                     &createDirectory,
                     &deletePath,
                     &openDirectory,
                     &checkOwner};
    module->kernel = kernel;
    return &module->table.base;
}
