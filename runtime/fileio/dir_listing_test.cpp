// openDirectory and its listing as the job scan reads it: "." first, then the
// entries by name; an empty directory gives no listing; the entry times are
// kernel date-time values.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "runtime/fileio/test_support.h"
#include "runtime/kernel/kernel_time.h"

namespace {

using qxfiletest::FileModuleTest;
using qxfiletest::SystemCallsRestorer;
using qxfiletest::wide;
using qxfiletest::writeFile;
namespace fs = std::filesystem;

// A copy of one entry's values, name included, so that it can be checked after the entry was freed
// and the listing closed.
struct Seen {
    std::u16string name;
    std::int32_t kind;
    std::uint64_t size;
    double fallbackTime;
    double preferredTime;
};

// Every entry of a listing, each handed back as the scan does; then closed.
std::vector<Seen> readAll(QxDirListing* listing, QxFileCallContext* call) {
    std::vector<Seen> seen;
    while (QxDirEntry* entry = listing->readEntry(listing, kReadEntryWithTimes, 0, 0, call)) {
        const QxDirEntryInfo& info = *entry->info;
        // Copied before freeEntry, which destroys the record and the characters that info.name
        // points to.
        seen.push_back({std::u16string(info.name.text, static_cast<std::size_t>(info.name.length)), info.kind,
                        info.size, info.fallbackTime, info.preferredTime});
        EXPECT_EQ(listing->freeEntry(listing, 0, entry, call), 0u);
    }
    listing->close(listing, call);
    return seen;
}

// The kernel date-time value of a local wall-clock time, worked out by hand.
double kernelTimeOfLocal(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    // Whole days since 1960-01-01 and then the seconds of the day, with no time zone applied.
    // 2025-03-04 05:06:07 is 23804 days and 18367 seconds, which makes 2056683967.
    const std::int64_t days = qxrt::daysFromCivil(year, month, day) - qxrt::daysFromCivil(1960, 1, 1);
    return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second);
}

// Sets a file's modification time to a local wall-clock time.
void setLocalModificationTime(const fs::path& path, int year, int month, int day, int hour, int minute,
                              int second) {
    std::tm local{};
    // tm counts years from 1900 and months from 0, so March 2025 becomes 125 and 2.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Leaves it to mktime to find out whether daylight saving time holds on that date.
    local.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    // The first of the two times is the access time, the second the modification time. Without
    // AT_SYMLINK_NOFOLLOW a link's target would be changed instead, and a dangling link would make
    // the call fail. A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The entries are made in an order that is not the sorted one, so the expected sequence cannot
// come from the order of creation alone.
TEST_F(FileModuleTest, ListingGivesTheDirectoryFirstThenItsEntriesByName) {
    const fs::path job = root / "ZELJIXO-2026";
    fs::create_directory(job);
    writeFile(job / "time.end.0", " \n");
    writeFile(job / "job.id.17", " \n");
    writeFile(job / "host.node1", "abc");
    fs::create_directory(job / "output");

    // Starts at a value other than 0, so the check for 0 below shows that the open wrote it.
    StatusCode status = 1;
    std::int64_t count = 0;
    QxDirListing* listing = openDirectory(wide(job), status, &count);
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(status, 0u);
    // Three files, one directory and ".".
    EXPECT_EQ(count, 5);
    ASSERT_GE(listing->structSize, sizeof(QxDirListing));
    const std::vector<Seen> seen = readAll(listing, &call);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].name, u".");
    EXPECT_EQ(seen[0].kind, kDirEntryDirectory);
    EXPECT_EQ(seen[1].name, u"host.node1");
    EXPECT_EQ(seen[1].kind, kDirEntryFile);
    EXPECT_EQ(seen[1].size, 3u);
    EXPECT_EQ(seen[2].name, u"job.id.17");
    EXPECT_EQ(seen[3].name, u"output");
    EXPECT_EQ(seen[3].kind, kDirEntryDirectory);
    EXPECT_EQ(seen[4].name, u"time.end.0");
    EXPECT_TRUE(context.recorded.empty());
}

// The job scan's grid merge depends on this order; it is the byte order of
// the UTF-8 names, which is not the order of their UTF-16 units: U+FF61
// (EF BD A1) comes before U+10000 (F0 90 80 80), whose surrogates (D800 DC00)
// would sort first.
TEST_F(FileModuleTest, ListingOrderIsTheByteOrderOfTheNames) {
    const fs::path job = root / "ZELJIXO-order";
    fs::create_directory(job);
    // The names are again written out of order. By first byte they are B (42), _ (5F), b (62), t
    // (74), then EF and F0; "time.end" comes before "time.end.0" because it is a prefix of it.
    for (const char* name : {"\xf0\x90\x80\x80", "\xef\xbd\xa1", "b", "B", "time.end", "time.end.0", "_"}) {
        writeFile(job / name, "");
    }
    StatusCode status = 1;
    QxDirListing* listing = openDirectory(wide(job), status);
    ASSERT_NE(listing, nullptr);
    std::vector<std::u16string> names;
    for (const Seen& seen : readAll(listing, &call)) names.push_back(seen.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"B", u"_", u"b", u"time.end", u"time.end.0", u"\uff61",
                                                  u"\U00010000"}));
}

// Names of a large directory come from the kernel in several reads.
TEST_F(FileModuleTest, ALargeDirectoryIsListedWholeAndAFailedReadIsRecorded) {
    const fs::path job = root / "ZELJIXO-large";
    fs::create_directory(job);
    constexpr int kEntries = 1500;  // about 100 KB of the kernel's records
    std::vector<std::u16string> expected{u"."};
    for (int number = 0; number < kEntries; ++number) {
        char name[64];
        // The zero padding makes the byte order equal to the number order, so expected can be
        // filled in the same loop. Without it "result-10" would sort before "result-9".
        std::snprintf(name, sizeof name, "result-%04d-with-a-name-long-enough-to-fill.dat", number);
        writeFile(job / name, "");
        expected.push_back(wide(fs::path(name)));
    }
    StatusCode status = 1;
    QxDirListing* listing = openDirectory(wide(job), status);
    ASSERT_NE(listing, nullptr);
    std::vector<std::u16string> names;
    for (const Seen& seen : readAll(listing, &call)) names.push_back(seen.name);
    EXPECT_EQ(names, expected);

    SystemCallsRestorer restore;
    // The directory is still there and can be opened; it is the reading of its names that now
    // fails. The open must then give no listing, rather than a shorter one, and record the failure
    // with the directory's path.
    qxfile::systemCalls().getdents64 = [](int, void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(openDirectory(wide(job), status), nullptr);
    EXPECT_EQ(status, qx::kFileIoError);
    expectRecorded(qx::kFileIoError, job);
}

// The links get a 2025 time and the file "plain" has 5 bytes and a 2026 time, so a size or time
// taken from a link's target would show up in the checks.
TEST_F(FileModuleTest, ListingReportsLinksAsLinksWithTheirOwnTimes) {
    const fs::path job = root / "ZELJIXO-links";
    fs::create_directories(root / "elsewhere");
    fs::create_directory(job);
    writeFile(job / "plain", "12345");
    fs::create_directory_symlink(root / "elsewhere", job / "to-directory");
    fs::create_symlink(job / "plain", job / "to-file");
    // The target does not exist, so this entry can be listed only if the link itself is examined;
    // following it would make the entry look like a removed one, which is passed over.
    fs::create_symlink(root / "nowhere", job / "dangling");
    for (const char* link : {"to-directory", "to-file", "dangling"}) {
        setLocalModificationTime(job / link, 2025, 3, 4, 5, 6, 7);
    }
    setLocalModificationTime(job / "plain", 2026, 1, 1, 0, 0, 0);

    StatusCode status = 1;
    QxDirListing* listing = openDirectory(wide(job), status);
    ASSERT_NE(listing, nullptr);
    const std::vector<Seen> seen = readAll(listing, &call);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1].name, u"dangling");
    EXPECT_EQ(seen[2].name, u"plain");
    EXPECT_EQ(seen[2].kind, kDirEntryFile);
    EXPECT_EQ(seen[3].name, u"to-directory");
    EXPECT_EQ(seen[4].name, u"to-file");
    // Places in the sorted list: "dangling" is 1, "to-directory" 3 and "to-file" 4; place 2 is the
    // plain file.
    for (const std::size_t link : {1u, 3u, 4u}) {
        EXPECT_EQ(seen[link].kind, kDirEntryLink) << qxrt::utf16ToUtf8(seen[link].name);
        EXPECT_EQ(seen[link].size, 0u);
        EXPECT_EQ(seen[link].fallbackTime, kernelTimeOfLocal(2025, 3, 4, 5, 6, 7));
    }
}

// The opposite case to the links inside a directory: here the opened path is the link, and "."
// must describe the directory behind it, not the link.
TEST_F(FileModuleTest, ADirectoryListedThroughALinkIsItselfADirectory) {
    fs::create_directories(root / "real");
    writeFile(root / "real" / "a", "");
    fs::create_directory_symlink(root / "real", root / "link");
    StatusCode status = 1;
    QxDirListing* listing = openDirectory(wide(root / "link"), status);
    ASSERT_NE(listing, nullptr);
    const std::vector<Seen> seen = readAll(listing, &call);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, kDirEntryDirectory);
}

TEST_F(FileModuleTest, EmptyDirectoryGivesNoListingAndItsOwnStatus) {
    fs::create_directory(root / "ZELJIXO-empty");
    StatusCode status = 0;
    // Starts at -1, so the 0 expected below must have been written by the open even though it
    // gives no listing.
    std::int64_t count = -1;
    EXPECT_EQ(openDirectory(wide(root / "ZELJIXO-empty"), status, &count), nullptr);
    EXPECT_EQ(status, qx::kEmptyDirectory);
    EXPECT_EQ(count, 0);
    // It is an answer the scan acts on, not a failure to flush.
    EXPECT_TRUE(context.recorded.empty());
}

// Two failures with different statuses: a path that does not exist is kFileNotFound, while a plain
// file in the place of a directory is kFileIoError. Each must be recorded with the path that was
// asked for.
TEST_F(FileModuleTest, ListingFailuresAreRecorded) {
    StatusCode status = 0;
    EXPECT_EQ(openDirectory(wide(root / "missing"), status), nullptr);
    EXPECT_EQ(status, qx::kFileNotFound);
    expectRecorded(qx::kFileNotFound, root / "missing");

    writeFile(root / "plain", "x");
    EXPECT_EQ(openDirectory(wide(root / "plain"), status), nullptr);
    EXPECT_EQ(status, qx::kFileIoError);
    expectRecorded(qx::kFileIoError, root / "plain");
}

TEST_F(FileModuleTest, EntryTimesAreKernelDateTimeValues) {
    fs::create_directory(root / "job");
    writeFile(root / "job" / "host.node1", " \n");
    // Far from the moment of creation, so a mix-up of the modification time and the birth time
    // would be noticed below.
    setLocalModificationTime(root / "job" / "host.node1", 2026, 12, 18, 21, 20, 19);

    StatusCode status = 0;
    QxDirListing* listing = openDirectory(wide(root / "job"), status);
    ASSERT_NE(listing, nullptr);
    const std::vector<Seen> seen = readAll(listing, &call);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].fallbackTime, kernelTimeOfLocal(2026, 12, 18, 21, 20, 19));
    // The birth time is the file's making, a moment ago, where the file
    // system keeps one.
    if (seen[1].preferredTime != -1.0) {
        const double now = qxrt::kernelTimeFromUnix(std::time(nullptr), 0);
        // The tolerance in seconds covers the time between making the file and this check. Setting
        // the modification time above did not move the birth time.
        EXPECT_NEAR(seen[1].preferredTime, now, 120.0);
    }
}

// statx as a file system without birth times answers, or one that keeps a
// known birth time.
bool keepBirthTime = false;
// Asks the real statx first and changes only a successful answer, so failures pass through with
// their errno untouched.
int statxWithBirthTime(int fd, const char* path, int flags, unsigned mask, struct statx* info) {
    const int result = ::statx(fd, path, flags, mask, info);
    if (result == 0) {
        if (keepBirthTime) {
            info->stx_mask |= STATX_BTIME;
            // One hour before the modification time and half a second on top; the half second
            // shows whether the nanoseconds are carried into the kernel value.
            info->stx_btime = {info->stx_mtime.tv_sec - 3600, 500000000, 0};
        } else {
            // Only the mask bit is cleared and the stx_btime field is left as it was, so the code
            // under test has to go by the mask to find that there is no birth time.
            info->stx_mask &= ~STATX_BTIME;
        }
    }
    return result;
}

TEST_F(FileModuleTest, PreferredTimeIsTheBirthTimeOrMinusOne) {
    fs::create_directory(root / "job");
    writeFile(root / "job" / "job.id.1", " \n");
    setLocalModificationTime(root / "job" / "job.id.1", 2026, 7, 1, 12, 0, 0);
    SystemCallsRestorer restore;
    qxfile::systemCalls().statx = &statxWithBirthTime;

    // Both rounds list the same file. The modification time must come out the same in each, and
    // only the preferred time may differ.
    for (const bool kept : {false, true}) {
        keepBirthTime = kept;
        StatusCode status = 0;
        QxDirListing* listing = openDirectory(wide(root / "job"), status);
        ASSERT_NE(listing, nullptr);
        const std::vector<Seen> seen = readAll(listing, &call);
        ASSERT_EQ(seen.size(), 2u);
        const double modified = kernelTimeOfLocal(2026, 7, 1, 12, 0, 0);
        EXPECT_EQ(seen[1].fallbackTime, modified);
        if (kept) {
            // Modified at 12:00:00, less 3600 seconds, plus 500000000 nanoseconds: 11:00:00.5.
            EXPECT_DOUBLE_EQ(seen[1].preferredTime, kernelTimeOfLocal(2026, 7, 1, 11, 0, 0) + 0.5);
        } else {
            EXPECT_EQ(seen[1].preferredTime, -1.0);
        }
    }
}

// The names are collected at the open, so "a" is still among them when it is removed. Reading
// finds no facts for it and goes on to "b", which leaves "." and "b".
TEST_F(FileModuleTest, AnEntryRemovedAfterTheOpenIsPassedOver) {
    fs::create_directory(root / "job");
    writeFile(root / "job" / "a", "");
    writeFile(root / "job" / "b", "");
    StatusCode status = 0;
    QxDirListing* listing = openDirectory(wide(root / "job"), status);
    ASSERT_NE(listing, nullptr);
    fs::remove(root / "job" / "a");
    const std::vector<Seen> seen = readAll(listing, &call);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].name, u"b");
}

TEST_F(FileModuleTest, CloseFreesEntriesNotHandedBack) {
    fs::create_directory(root / "job");
    writeFile(root / "job" / "a", "");
    StatusCode status = 0;
    QxDirListing* listing = openDirectory(wide(root / "job"), status);
    ASSERT_NE(listing, nullptr);
    // This is "."; it is deliberately not handed back, and neither is "a", which the second read
    // gives.
    QxDirEntry* first = listing->readEntry(listing, kReadEntryWithTimes, 0, 0, &call);
    ASSERT_NE(first, nullptr);
    QxDirEntry stranger{};
    // An entry that did not come from this listing is refused, and the listing goes on working, as
    // the next read shows.
    EXPECT_EQ(listing->freeEntry(listing, 0, &stranger, &call), qx::kMissingObject);
    ASSERT_NE(listing->readEntry(listing, kReadEntryWithTimes, 0, 0, &call), nullptr);
    // Both names are used up, so null marks the end although two entries are still out.
    EXPECT_EQ(listing->readEntry(listing, kReadEntryWithTimes, 0, 0, &call), nullptr);
    EXPECT_EQ(listing->close(listing, &call), 0u);  // the sanitizer checks that nothing leaks
}

TEST_F(FileModuleTest, NamesComeBackInUtf16) {
    fs::create_directory(root / "job");
    writeFile(root / "job" / "\xec\x83\x81\xed\x83\x9c.txt", "");  // "상태.txt"
    StatusCode status = 0;
    QxDirListing* listing = openDirectory(wide(root / "job"), status);
    ASSERT_NE(listing, nullptr);
    const std::vector<Seen> seen = readAll(listing, &call);
    ASSERT_EQ(seen.size(), 2u);
    // Each of the two three-byte UTF-8 sequences becomes one UTF-16 unit (EC 83 81 is C0C1, ED 83
    // 9C is D0DC), so the 10 bytes of the name come back as 6 units.
    EXPECT_EQ(seen[1].name, u"\uc0c1\ud0dc.txt");
}

}  // namespace
