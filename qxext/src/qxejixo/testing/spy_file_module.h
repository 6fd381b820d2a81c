// The real file module with a test's hand on it: every call goes through to
// qxioe, is recorded, and can be made to fail first. A failure made here is
// recorded in the task context as the real module records its own.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qx/fileio.h"

namespace zeljixo::testing {

struct FileCall {
    std::string operation;  // "copyPath", "createDirectory", ...
    std::u16string path;    // the first path it was given
    std::u16string second;  // the destination of a copy
    std::int32_t option = 0;  // the call context's option word
    // openFile: the attributes and the description it was given.
    std::u16string device;
    std::int64_t recordLength = 0;
    QxContext* attributesContext = nullptr;
    std::string description;
    // "write" and "close" on a handle that openFile gave: path is the file's
    // path, second the record written, bytes the byte count given.
    std::int64_t bytes = 0;
};

class SpyFileModule {
public:
    // Decides whether a call fails: 0 lets it through.
    using Fault = std::function<StatusCode(const FileCall& call)>;

    SpyFileModule();
    SpyFileModule(const SpyFileModule&) = delete;
    SpyFileModule& operator=(const SpyFileModule&) = delete;

    QxFileModule* module() { return &self_.table; }
    // The loaded module that the calls go through to, until its release.
    void attach(QxFileModule* real) { real_ = real; }

    Fault fault;
    // Makes the nth (from 1) call of the operation fail with the status.
    void failNth(std::string operation, int nth, StatusCode status);

    std::vector<FileCall> calls;
    int released = 0;
    int count(const std::string& operation) const;
    // The handles that openFile gave out so far.
    int handlesGiven() const { return static_cast<int>(handles_.size()); }

    // Entry times that listings report in place of the file system's, by
    // the entry's path (the listed directory, '/', the name; the directory
    // itself for "."). The file system's birth time cannot be chosen, and
    // the listing prefers it; a test that needs times chooses them here.
    struct EntryTimes {
        double preferred;  // -1.0: none, so that the fallback counts
        double fallback;
    };
    std::map<std::u16string, EntryTimes> entryTimes;
    // Every listing reports no birth time (preferred -1.0), as on a file
    // system that keeps none: the modification time decides.
    bool birthTimesHidden = false;
    // What listings handed out, in order.
    struct ListedEntry {
        std::u16string directory;
        std::u16string name;
    };
    std::vector<ListedEntry> entriesRead;
    // The names handed out by the listings of one directory.
    std::vector<std::u16string> namesListed(const std::u16string& directory) const;

private:
    struct Self {
        QxFileModule table;
        SpyFileModule* owner;
    };
    struct Forward;
    // A handle of the real module, seen through the spy.
    struct Handle {
        QxFileHandle table;
        SpyFileModule* owner;
        QxFileHandle* real;
        std::u16string path;
    };
    struct Listing;

    Self self_{};
    std::deque<Handle> handles_;  // stable: a handle's address is the caller's
    QxFileModule* real_ = nullptr;
};

}  // namespace zeljixo::testing
