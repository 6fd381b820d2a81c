/*
 * Puts a recording layer between a caller and a real file module by handing out function tables
 * whose slots lead back to the spy. Each table sits first in a larger struct, so the pointer a
 * caller passes back can be cast to that struct to find the spy and the real object. A call is
 * first recorded in the spy's log; most operations then ask the test's fault function, and a
 * non-zero answer ends the call before the real module sees it. Opened files and directory
 * listings get wrappers of their own, so later calls on them pass through here too. A real module
 * must be attached before a call is forwarded.
 */
#include "qxext/src/qxejixo/testing/spy_file_module.h"

#include <iterator>
#include <map>
#include <memory>

#include "kernelapi/kernel_calls.h"

namespace zeljixo::testing {
namespace {

constexpr std::int32_t kSeverityError = 4;

// Copies the text, so a record stays valid after the caller's buffer is gone. A null pointer or a
// length of zero or less gives an empty string, which keeps a negative length from turning into a
// huge size.
std::u16string textOf(const char16_t* text, std::int64_t length) {
    if (text == nullptr || length <= 0) return {};
    return {text, static_cast<std::size_t>(length)};
}

}  // namespace

// A listing of the real module as the test wants it seen: the same entries,
// with the entry times the test chose.
struct SpyFileModule::Listing {
    // The table first, so that the caller's pointer leads back here.
    struct Table {
        QxDirListing table;
        Listing* self;
    } api;
    SpyFileModule* owner;
    QxDirListing* real;
    std::u16string directory;

    // The cast holds because the listing is the first member of Table, so both share one address.
    // It must be given a pointer that wrap returned, not one from the real module.
    static Listing& of(QxDirListing* listing) { return *reinterpret_cast<Table*>(listing)->self; }

    static QxDirListing* wrap(SpyFileModule& owner, QxDirListing* real, std::u16string directory) {
        // The real module could not open the directory and has had its chance to set the status,
        // so the null goes on to the caller and no wrapper is allocated.
        if (real == nullptr) return nullptr;
        // The back pointer starts as null because the address is not known until the allocation is
        // done; the next statement fills it in. The wrapper is freed by close, so a listing that
        // is not closed keeps its memory.
        auto* listing = new Listing{{{sizeof(QxDirListing), &readEntry, &freeEntry, &close}, nullptr}, &owner,
                                    real, std::move(directory)};
        listing->api.self = listing;
        return &listing->api.table;
    }

    // Builds the key for looking up entryTimes, without doubling a slash: "/a" and "/a/" with the
    // name "b" both give "/a/b". The entry "." stands for the directory and gives its text exactly
    // as it was opened.
    std::u16string pathOf(const std::u16string& name) const {
        if (name == u".") return directory;
        return directory.ends_with(u'/') ? directory + name : directory + u"/" + name;
    }

    static QxDirEntry* readEntry(QxDirListing* listing, std::int64_t flags, std::int64_t a, std::int64_t b,
                                 QxFileCallContext* call) {
        Listing& self = of(listing);
        QxDirEntry* entry = self.real->readEntry(self.real, flags, a, b, call);
        // The null is passed on before anything is recorded, so entriesRead holds just the entries
        // that were really handed out.
        if (entry == nullptr) return nullptr;
        // The times are changed in place in the real module's entry, so the caller gets the same
        // pointer that the real module made.
        QxDirEntryInfo& info = *entry->info;
        const std::u16string name = textOf(info.name.text, info.name.length);
        self.owner->entriesRead.push_back({self.directory, name});
        // This comes before the lookup so that times chosen for a path win over the general
        // hiding. With hiding on and {5.0, 3.0} chosen for "/a/b", that entry reports 5.0 while
        // its neighbours report -1.0.
        if (self.owner->birthTimesHidden) info.preferredTime = -1.0;
        if (auto chosen = self.owner->entryTimes.find(self.pathOf(name)); chosen != self.owner->entryTimes.end()) {
            info.preferredTime = chosen->second.preferred;
            info.fallbackTime = chosen->second.fallback;
        }
        return entry;
    }
    // The entry goes back unchanged, which works because readEntry hands out the real module's own
    // entries without wrapping them.
    static StatusCode freeEntry(QxDirListing* listing, std::int64_t reserved, QxDirEntry* entry,
                                QxFileCallContext* call) {
        Listing& self = of(listing);
        return self.real->freeEntry(self.real, reserved, entry, call);
    }
    // The wrapper is deleted whatever status the real close returns, so the caller must not use
    // the listing again, even after a failure. The status is kept in a local because the real
    // pointer goes with the wrapper.
    static StatusCode close(QxDirListing* listing, QxFileCallContext* call) {
        Listing* self = &of(listing);
        const StatusCode status = self->real->close(self->real, call);
        delete self;
        return status;
    }
};

struct SpyFileModule::Forward {
    // Relies on the table being the first member of Self, as Listing::of does for listings.
    static SpyFileModule& of(QxFileModule* module) { return *reinterpret_cast<Self*>(module)->owner; }

    // Records a call that cannot fail.
    static void note(SpyFileModule& self, FileCall call, const QxFileCallContext* context) {
        // A call without a context is recorded with option 0. The fault function is not asked
        // here, so a fault set for such an operation has no effect and its failNth counter does
        // not move.
        call.option = context ? context->option : 0;
        self.calls.push_back(std::move(call));
    }

    // Records the call and answers whether it must fail (recording why).
    static StatusCode enter(QxFileModule* module, FileCall call, QxFileCallContext* context) {
        SpyFileModule& self = of(module);
        call.option = context ? context->option : 0;
        self.calls.push_back(call);
        // The call is already in the log when the fault function runs, so a function that looks at
        // calls finds the current one as the last element. An unset function lets the call
        // through.
        const StatusCode status = self.fault ? self.fault(self.calls.back()) : 0;
        // The report needs a task context to go to; without one the failure is still returned,
        // just not reported.
        if (status != 0 && context && context->context) {
            const std::u16string path = call.path;
            reportStatus(context->context, kSeverityError, status, path.c_str(), u"the test said so");
        }
        return status;
    }

    static QxFileHandle* openFile(QxFileModule* m, const char16_t* path, std::int64_t length,
                                  const QxFileOpenAttributes* attributes, std::int64_t a, std::int64_t b,
                                  const char* description, StatusCode* status, QxFileCallContext* call) {
        FileCall seen{"openFile", textOf(path, length), {}};
        // The device field is a fixed array and is copied at its full size, padding included, so a
        // test must compare against the whole width. The attributes must not be null, since they
        // are read before the call is forwarded.
        seen.device.assign(attributes->device, std::size(attributes->device));
        seen.recordLength = attributes->recordLength;
        seen.attributesContext = attributes->context;
        seen.description = description ? description : "";
        // The caller learns of the failure twice, by the status and by the null handle, and no
        // entry is added to handles_.
        if (const StatusCode failure = enter(m, seen, call)) {
            *status = failure;
            return nullptr;
        }
        SpyFileModule& self = of(m);
        QxFileModule* real = self.real_;
        QxFileHandle* handle = real->openFile(real, path, length, attributes, a, b, description, status, call);
        // The real module has already received the caller's status pointer, so nothing is set
        // here. handlesGiven therefore counts successful opens alone.
        if (handle == nullptr) return nullptr;
        Handle& spied = self.handles_.emplace_back();
        spied.table.structSize = sizeof(QxFileHandle);
        spied.table.write = &write;
        spied.table.close = &close;
        spied.owner = &self;
        spied.real = handle;
        spied.path = seen.path;
        return &spied.table;
    }
    // Works because the table is the first member of Handle and openFile gave out that member's
    // address.
    static Handle& handleOf(QxFileHandle* handle) { return *reinterpret_cast<Handle*>(handle); }
    static StatusCode write(QxFileHandle* h, const void* data, std::int64_t bytes, std::int64_t a,
                            std::int64_t b, QxFileCallContext* call) {
        Handle& handle = handleOf(h);
        // Bytes are turned into whole 16-bit units for the recorded text: 10 bytes give 5 units,
        // and 7 bytes give 3 with the odd byte left out. The exact count is kept in the bytes
        // field.
        FileCall seen{"write", handle.path,
                      textOf(static_cast<const char16_t*>(data), bytes / static_cast<std::int64_t>(sizeof(char16_t)))};
        seen.bytes = bytes;
        // enter expects a module pointer, so the spy's own table is passed to lead back to the
        // owner.
        if (const StatusCode failure = enter(&handle.owner->self_.table, seen, call)) return failure;
        return handle.real->write(handle.real, data, bytes, a, b, call);
    }
    static StatusCode close(QxFileHandle* h, QxFileCallContext* call) {
        Handle& handle = handleOf(h);
        note(*handle.owner, {"close", handle.path, {}}, call);
        QxFileHandle* real = handle.real;
        // The wrapper stays in handles_ after the close, which keeps handlesGiven a running total,
        // but it has no real handle any more. The caller must not write to it or close it again.
        handle.real = nullptr;
        return real->close(real, call);
    }
    static StatusCode buildPath(QxFileModule* m, const char16_t* directory, std::int64_t directoryLength,
                                const char16_t* name, std::int64_t nameLength, const char16_t* extension,
                                std::int64_t extensionLength, WideText* path, QxFileCallContext* call) {
        // The record holds the name as path and the extension as second; the directory is passed
        // on but not recorded.
        if (const StatusCode failure = enter(m, {"buildPath", textOf(name, nameLength),
                                                 textOf(extension, extensionLength)}, call))
            return failure;
        QxFileModule* real = of(m).real_;
        return real->buildPath(real, directory, directoryLength, name, nameLength, extension,
                               extensionLength, path, call);
    }
    static StatusCode freePath(QxFileModule* m, WideText* path, QxFileCallContext* call) {
        // Recorded before forwarding, because the text is read here and the real call is about to
        // free it.
        note(of(m), {"freePath", textOf(path->text, path->length), {}}, call);
        QxFileModule* real = of(m).real_;
        return real->freePath(real, path, call);
    }
    static StatusCode splitPath(QxFileModule* m, const char16_t* path, std::int64_t length, WideText* a,
                                WideText* b, WideText* c, WideText* d, QxFileCallContext* call) {
        if (const StatusCode failure = enter(m, {"splitPath", textOf(path, length), {}}, call))
            return failure;
        QxFileModule* real = of(m).real_;
        return real->splitPath(real, path, length, a, b, c, d, call);
    }
    static StatusCode freePathParts(QxFileModule* m, WideText* a, WideText* b, WideText* c, WideText* d,
                                    QxFileCallContext* call) {
        // Of the four parts the second alone is recorded, and it is read before the real module
        // frees them.
        note(of(m), {"freePathParts", textOf(b->text, b->length), {}}, call);
        QxFileModule* real = of(m).real_;
        return real->freePathParts(real, a, b, c, d, call);
    }
    static StatusCode copyPath(QxFileModule* m, const char16_t* source, std::int64_t sourceLength,
                               const char16_t* destination, std::int64_t destinationLength,
                               QxFileCallContext* call) {
        if (const StatusCode failure = enter(m, {"copyPath", textOf(source, sourceLength),
                                                 textOf(destination, destinationLength)}, call))
            return failure;
        QxFileModule* real = of(m).real_;
        return real->copyPath(real, source, sourceLength, destination, destinationLength, call);
    }
    static StatusCode checkExists(QxFileModule* m, const char16_t* path, std::int64_t length,
                                  QxFileCallContext* call) {
        if (const StatusCode failure = enter(m, {"checkExists", textOf(path, length), {}}, call))
            return failure;
        QxFileModule* real = of(m).real_;
        return real->checkExists(real, path, length, call);
    }
    static StatusCode createDirectory(QxFileModule* m, const char16_t* path, std::int64_t length,
                                      QxFileCallContext* call) {
        if (const StatusCode failure = enter(m, {"createDirectory", textOf(path, length), {}}, call))
            return failure;
        QxFileModule* real = of(m).real_;
        return real->createDirectory(real, path, length, call);
    }
    static StatusCode deletePath(QxFileModule* m, const char16_t* path, std::int64_t length, std::int32_t flags,
                                 QxFileCallContext* call) {
        if (const StatusCode failure = enter(m, {"deletePath", textOf(path, length), {}}, call))
            return failure;
        QxFileModule* real = of(m).real_;
        return real->deletePath(real, path, length, flags, call);
    }
    static QxDirListing* openDirectory(QxFileModule* m, const char16_t* path, std::int64_t length,
                                       std::int64_t reserved, std::int32_t mode, std::int64_t* entries,
                                       StatusCode* status, QxFileCallContext* call) {
        if (const StatusCode failure = enter(m, {"openDirectory", textOf(path, length), {}}, call)) {
            *status = failure;
            return nullptr;
        }
        QxFileModule* real = of(m).real_;
        // The directory text is copied into the wrapper, so listed entries can be recorded under
        // it after the caller's path is gone.
        return Listing::wrap(of(m), real->openDirectory(real, path, length, reserved, mode, entries, status, call),
                             textOf(path, length));
    }
    static StatusCode checkOwner(QxFileModule* m, const char16_t* path, std::int64_t length,
                                 QxFileCallContext* call) {
        if (const StatusCode failure = enter(m, {"checkOwner", textOf(path, length), {}}, call))
            return failure;
        QxFileModule* real = of(m).real_;
        return real->checkOwner(real, path, length, call);
    }
    static void release(QxModule* module) {
        SpyFileModule& self = of(reinterpret_cast<QxFileModule*>(module));
        // Every release is counted, but the real module is released once per attach, because the
        // pointer is cleared afterwards. The spy itself is not freed; it belongs to the test,
        // which can still read its records.
        ++self.released;
        if (self.real_ != nullptr) self.real_->base.release(&self.real_->base);
        self.real_ = nullptr;
    }
};

// Slots not set here stay null, since self_ is value-initialised. The owner pointer is this
// object's address, which is why the class cannot be copied.
SpyFileModule::SpyFileModule() {
    QxFileModule& table = self_.table;
    table.base.structSize = sizeof(QxFileModule);
    table.base.release = &Forward::release;
    table.openFile = &Forward::openFile;
    table.buildPath = &Forward::buildPath;
    table.freePath = &Forward::freePath;
    table.splitPath = &Forward::splitPath;
    table.freePathParts = &Forward::freePathParts;
    table.copyPath = &Forward::copyPath;
    table.checkExists = &Forward::checkExists;
    table.createDirectory = &Forward::createDirectory;
    table.deletePath = &Forward::deletePath;
    table.openDirectory = &Forward::openDirectory;
    table.checkOwner = &Forward::checkOwner;
    self_.owner = this;
}

void SpyFileModule::failNth(std::string operation, int nth, StatusCode status) {
    // The counter is shared because std::function may copy the lambda, and all copies must go on
    // with the same count. Counting starts at this call, not with calls already recorded.
    auto seen = std::make_shared<int>(0);
    Fault previous = fault;
    fault = [operation = std::move(operation), nth, status, seen, previous](const FileCall& call) -> StatusCode {
        // The newest fault is asked first, and when it fires the older ones do not see the call.
        // Two faults on the first "copyPath", a and then b, make the first copy fail with b and
        // the second with a, because a counts its first call only then. An nth of 0 does not fire.
        if (call.operation == operation && ++*seen == nth) return status;
        return previous ? previous(call) : 0;
    };
}

// Directories are compared as text, so the name must be spelled as it was when opened: "/a" does
// not find entries listed under "/a/". A directory listed twice gives its names twice.
std::vector<std::u16string> SpyFileModule::namesListed(const std::u16string& directory) const {
    std::vector<std::u16string> names;
    for (const ListedEntry& entry : entriesRead)
        if (entry.directory == directory) names.push_back(entry.name);
    return names;
}

// Calls that were made to fail are counted too, since recording comes before the decision.
int SpyFileModule::count(const std::string& operation) const {
    int n = 0;
    for (const FileCall& call : calls) n += call.operation == operation ? 1 : 0;
    return n;
}

}  // namespace zeljixo::testing
