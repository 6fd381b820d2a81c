/*
 * Lays out job directories and files on disk for the tests and reads them back for checking. A
 * directory is made below the harness's user directory first, then files go into it; a marker also
 * has its listing times entered in the harness's file spy under its full path. The other functions
 * turn a clock record into a kernel time and probe how a session's file module lists links.
 */
#include "qxext/src/qxejixo/testing/job_tree.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/platform.h"

namespace zeljixo::testing {
namespace {

namespace fs = std::filesystem;

}  // namespace

double kernelTimeOf(const QxDateTimeRecord& record) {
    return kernelTime(record.year, record.month, record.day, record.hour, record.minute,
                      record.second + record.millisecond / 1000.0);
}

// Reads the listing to its end, giving each entry back before the next read, and compares what it
// says with the disk. False also comes back when the listing cannot be opened.
bool listingFollowsLinks(JobSession& session, const fs::path& directory) {
    QxFileModule* files = session.fileModule;
    const std::u16string path = JobTree::text(directory);
    StatusCode status = 0;
    QxDirListing* listing = files->openDirectory(files, path.c_str(), static_cast<std::int64_t>(path.size()), 0,
                                                 10, nullptr, &status, &session.fileCallContext);
    if (listing == nullptr) return false;
    bool follows = false;
    while (QxDirEntry* entry = listing->readEntry(listing, kReadEntryWithTimes, 0, 0, &session.fileCallContext)) {
        const fs::path named =
            directory / ServiceHarness::utf8(std::u16string_view(entry->info->name.text,
                                                                 static_cast<std::size_t>(entry->info->name.length)));
        // is_symlink looks at the link itself, not at its target, so both conditions hold only for
        // a link that the listing followed.
        if (entry->info->kind == kDirEntryDirectory && fs::is_symlink(named)) follows = true;
        listing->freeEntry(listing, 0, entry, &session.fileCallContext);
    }
    listing->close(listing, &session.fileCallContext);
    return follows;
}

fs::path JobTree::job(std::string_view jobName) {
    // The counter fills the millisecond field from 100 up: the first three jobs get .100_, .101_
    // and .102_. Name order is creation order only while the field keeps three digits, up to
    // .999_.
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "ZELJIXO-2026-12-18_09.30.15.%03d_", 100 + jobs_++);
    return directory(std::string(stamp) + std::string(jobName));
}

fs::path JobTree::directory(std::string_view name) {
    const fs::path path = harness_.userDirectory() / std::string(name);
    fs::create_directories(path);
    return path;
}

fs::path JobTree::marker(const fs::path& directory, std::string_view name, double time) {
    const fs::path path = file(directory, name, " \n");
    date(path, time);
    return path;
}

fs::path JobTree::file(const fs::path& directory, std::string_view name, std::string_view content) {
    const fs::path path = directory / std::string(name);
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

void JobTree::date(const fs::path& path, double preferred, double fallback) {
    harness_.files.entryTimes[text(path)] = {preferred, fallback};
}

std::u16string JobTree::text(const fs::path& path) {
    return platform::utf8ToUtf16(path.string()).value_or(u"");
}

std::vector<std::string> JobTree::contents(const fs::path& directory) {
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        // This test must come first: is_directory follows a link, so a link to a directory would
        // otherwise show as "name/".
        if (entry.is_symlink()) {
            entries.push_back(name + "->" + fs::read_symlink(entry.path()).string());
        } else if (entry.is_directory()) {
            entries.push_back(name + "/");
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            entries.push_back(name + "=" + std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace zeljixo::testing
