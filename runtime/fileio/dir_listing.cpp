/*
 * Serves a directory through a table of function pointers: read an entry, free an entry, close.
 * openListing collects the names once, puts "." in front and returns the address of the table
 * inside a heap-allocated Listing; the calls find that object again through the pointer stored
 * behind the table. The facts of an entry are looked up when it is read, so they can be newer than
 * the names. An entry belongs to the listing until it is freed or the listing is closed, and after
 * close the table itself is gone.
 */
#include "runtime/fileio/dir_listing.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "runtime/fileio/entry_info.h"
#include "runtime/fileio/file_status.h"
#include "runtime/fileio/path_text.h"

namespace qxfile {
namespace {

// An entry handed out: the record the caller reads and the name it points to.
struct Entry {
    QxDirEntry entry{};
    QxDirEntryInfo info{};
    std::u16string name;
};

class Listing;

// The table first, so that the caller's pointer leads back to the listing.
struct ListingTable {
    QxDirListing table;
    Listing* self;
};

class Listing {
public:
    Listing(std::unique_ptr<EntryReader> entries, std::vector<std::string> names)
        : entries_(std::move(entries)), names_(std::move(names)) {
        api_.table = {sizeof(QxDirListing), &readEntryThunk, &freeEntryThunk, &closeThunk};
        api_.self = this;
    }
    // A copy would carry a self pointer that still leads to the first object.
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    QxDirListing* api() { return &api_.table; }

private:
    static Listing* from(QxDirListing* listing) {
        return listing ? reinterpret_cast<ListingTable*>(listing)->self : nullptr;
    }

    // The next entry that still exists; one removed since the listing was
    // made is passed over.
    QxDirEntry* next() {
        while (next_ < names_.size()) {
            // The index moves on before the look-up, so a name without facts is skipped rather
            // than tried again.
            const std::string& name = names_[next_++];
            // "." is the directory the listing reads, even when it was
            // reached through a link; every entry in it is reported as it is.
            const bool itself = name == ".";
            const auto facts = entries_->factsOf(itself ? std::string() : name);
            if (facts) return handOut(name, *facts);
        }
        return nullptr;
    }

    QxDirEntry* handOut(const std::string& name, const EntryFacts& facts) {
        // On the heap, so that the entry's address stays the same when out_ grows. The name needs
        // this too: a short string may keep its characters inside the object, and info points at
        // them.
        auto entry = std::make_unique<Entry>();
        entry->name = widePath(name);
        entry->info = {{entry->name.data(), static_cast<std::int64_t>(entry->name.size())},
                       facts.size,
                       facts.fallbackTime,
                       facts.preferredTime,
                       facts.kind,
                       0};
        entry->entry.info = &entry->info;
        out_.push_back(std::move(entry));
        return &out_.back()->entry;
    }

    StatusCode release(QxDirEntry* entry) {
        // Compared by address only: a pointer that is not among the entries still held is refused
        // without being read.
        const auto found = std::find_if(out_.begin(), out_.end(),
                                        [entry](const auto& held) { return &held->entry == entry; });
        if (found == out_.end()) return qx::kMissingObject;
        out_.erase(found);
        return 0;
    }

    static QxDirEntry* readEntryThunk(QxDirListing* listing, std::int64_t, std::int64_t, std::int64_t,
                                      QxFileCallContext*) {
        Listing* self = from(listing);
        if (!self) return nullptr;
        try {
            return self->next();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    static StatusCode freeEntryThunk(QxDirListing* listing, std::int64_t, QxDirEntry* entry,
                                     QxFileCallContext*) {
        Listing* self = from(listing);
        if (!self || !entry) return qx::kMissingObject;
        return self->release(entry);
    }
    static StatusCode closeThunk(QxDirListing* listing, QxFileCallContext*) {
        // Entries not handed back go too, since out_ owns them.
        delete from(listing);
        return 0;
    }

    ListingTable api_{};
    std::unique_ptr<EntryReader> entries_;
    std::vector<std::string> names_;  // "." first
    std::size_t next_ = 0;
    std::vector<std::unique_ptr<Entry>> out_;
};

}  // namespace

QxDirListing* openListing(QxContext* context, const std::string& directory, std::int64_t* entryCount,
                          StatusCode* status) {
    if (entryCount) *entryCount = 0;
    auto entries = std::make_unique<EntryReader>(directory);
    auto names = entries->names();
    if (!names) {
        *status = recordSystemFailure(context, lastSystemError(), widePath(directory));
        return nullptr;
    }
    // Tested before "." is inserted; after that the list could not be empty.
    if (names->empty()) {
        *status = qx::kEmptyDirectory;
        return nullptr;
    }
    names->insert(names->begin(), ".");
    // Counts "." as well, so four entries give 5. An entry removed later is still in this number.
    if (entryCount) *entryCount = static_cast<std::int64_t>(names->size());
    auto* listing = new Listing(std::move(entries), std::move(*names));
    *status = 0;
    return listing->api();
}

}  // namespace qxfile
