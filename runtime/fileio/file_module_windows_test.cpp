// The file module on Win32 calls, through its table as the grid job service
// uses it: paths with '\' and drive roots, the listing ("." first, byte order
// of the UTF-8 names, the creation and write times, links as links), record
// files with Windows line ends, whole-or-nothing copies and tree deletes,
// and the owner check.
#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qx/fileio.h"
#include "runtime/fileio/system_calls_windows.h"
#include "runtime/kernel/kernel_time.h"
#include "tests/support/scratch_windows.h"

// Declared by hand because this test links the module's entry point directly instead of loading it
// through a kernel.
extern "C" QxModule* qxModuleCreate(QxKernel* kernel, QxContext* context);

namespace {

namespace fs = std::filesystem;

// wchar_t is a UTF-16 unit on Windows, so the units are copied one by one without any conversion.
std::u16string wide(const fs::path& path) {
    const std::wstring native = path.wstring();
    return {native.begin(), native.end()};
}

// The view borrows the module's memory and is good only until the text is freed.
std::u16string_view viewOf(const WideText& text) { return {text.text, static_cast<std::size_t>(text.length)}; }

std::string contentOf(const fs::path& path) {
    // Binary mode keeps "\r\n" as two characters, which the line-end checks depend on.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream is closed at the end of the statement, so the content is in the file before
// the next line of a test runs.
void writeFile(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

struct Recorded {
    std::int64_t status;
    std::u16string firstArgument;
};

// A task context that keeps every recorded status with its first argument.
struct RecordingContext {
    // The context must stay the first member: record receives a pointer to it and casts that back
    // to the whole RecordingContext.
    QxContext context{sizeof(QxContext), nullptr, &RecordingContext::record};
    std::vector<Recorded> recorded;

    static StatusCode record(QxContext* context, std::int64_t, std::int64_t status, va_list args) {
        // Takes for granted that the first argument of a recorded status is a NUL-terminated
        // UTF-16 text, or null. It is copied, since the pointer need not outlast the call.
        const auto* first = va_arg(args, const char16_t*);
        reinterpret_cast<RecordingContext*>(context)->recorded.push_back({status, first ? first : u""});
        return 0;
    }
};

// Runs the module without a kernel, on the real Win32 calls except where a test replaces an entry
// of the system-call table. Failures end up in recorded, through the context of the call.
class WindowsFileModule : public ::testing::Test {
protected:
    void SetUp() override {
        // The null kernel is allowed by FileModule, which keeps it only for the session encoding.
        module = reinterpret_cast<QxFileModule*>(qxModuleCreate(nullptr, nullptr));
        ASSERT_NE(module, nullptr);
        call.context = &context.context;
    }
    void TearDown() override {
        // The table is shared by all tests. Resetting it here covers a test that stopped at a
        // fatal assertion while a failing call was still in place.
        qxfile::systemCalls() = qxfile::defaultSystemCalls();
        module->base.release(&module->base);
    }

    StatusCode copyPath(const fs::path& from, const fs::path& to) {
        // Held in named variables, because the module gets bare pointers that must stay valid
        // during the call.
        const std::u16string a = wide(from), b = wide(to);
        return module->copyPath(module, a.data(), static_cast<std::int64_t>(a.size()), b.data(),
                                static_cast<std::int64_t>(b.size()), &call);
    }
    StatusCode deletePath(const fs::path& path, std::int32_t flags) {
        const std::u16string text = wide(path);
        return module->deletePath(module, text.data(), static_cast<std::int64_t>(text.size()), flags, &call);
    }
    StatusCode checkOwner(const fs::path& path) {
        const std::u16string text = wide(path);
        return module->checkOwner(module, text.data(), static_cast<std::int64_t>(text.size()), &call);
    }
    QxFileHandle* openFile(const fs::path& path, StatusCode& status) {
        // The context in the attributes stays null, so openFile uses the one of the call, and
        // failures reach recorded.
        QxFileOpenAttributes attributes{};
        // Writes exactly eight units, padded with blanks and without a terminator.
        std::u16string_view(u"DISK    ").copy(attributes.device, 8);
        attributes.recordLength = 512;
        const std::u16string text = wide(path);
        return module->openFile(module, text.data(), static_cast<std::int64_t>(text.size()), &attributes, 0, 0,
                                "job info file", &status, &call);
    }

    // A copy of what a listing said of one entry, because the entry itself is freed before the
    // next one is read.
    struct Seen {
        std::u16string name;
        std::int32_t kind;
        std::uint64_t size;
        double fallbackTime;
        double preferredTime;
    };
    // Reads a whole listing and closes it. When the directory cannot be opened or is empty, the
    // result is empty and only status tells which.
    std::vector<Seen> list(const fs::path& directory, StatusCode& status) {
        const std::u16string text = wide(directory);
        std::int64_t count = 0;
        QxDirListing* listing = module->openDirectory(module, text.data(), static_cast<std::int64_t>(text.size()), 0,
                                                      10, &count, &status, &call);
        std::vector<Seen> seen;
        if (!listing) return seen;
        // A null entry ends the listing. Each entry belongs to the listing's allocator and goes
        // back through freeEntry.
        while (QxDirEntry* entry = listing->readEntry(listing, kReadEntryWithTimes, 0, 0, &call)) {
            const QxDirEntryInfo& info = *entry->info;
            seen.push_back({std::u16string(viewOf(info.name)), info.kind, info.size, info.fallbackTime,
                            info.preferredTime});
            listing->freeEntry(listing, 0, entry, &call);
        }
        listing->close(listing, &call);
        // The count given at opening includes the "." entry: a directory with five entries reports
        // six.
        EXPECT_EQ(count, static_cast<std::int64_t>(seen.size()));
        return seen;
    }

    RecordingContext context;
    // Bound to the vector inside context, which therefore has to be declared first.
    std::vector<Recorded>& recorded = context.recorded;
    QxFileModule* module = nullptr;
    QxFileCallContext call{};
    zeljixo::testsupport::WindowsScratchDirectory scratch{"qxioe"};
};

// --- paths --------------------------------------------------------------------

struct SplitCase {
    // The input path, then the four parts expected from it; the views point at string literals, so
    // nothing needs freeing.
    std::u16string_view path, directory, fileName, baseName, extension;
};

// Covers drive roots, drive-relative paths, a dot in a directory name and a name with two dots, of
// which only the last one starts the extension.
TEST_F(WindowsFileModule, SplitsAndBuildsPathsWithTheSystemsSeparators) {
    const SplitCase cases[] = {
        {u"C:\\work\\user\\run.bat", u"C:\\work\\user", u"run.bat", u"run", u"bat"},
        {u"C:\\prog.exe", u"C:\\", u"prog.exe", u"prog", u"exe"},
        {u"C:prog.exe", u"C:", u"prog.exe", u"prog", u"exe"},
        {u"\\prog", u"\\", u"prog", u"prog", u""},
        {u"w/d.dir/archive.tar.gz", u"w/d.dir", u"archive.tar.gz", u"archive.tar", u"gz"},  // '/' too
        {u"run.cmd", u"", u"run.cmd", u"run", u"cmd"},
    };
    for (const SplitCase& c : cases) {
        WideText parts[4]{};
        ASSERT_EQ(module->splitPath(module, c.path.data(), static_cast<std::int64_t>(c.path.size()), &parts[0],
                                    &parts[1], &parts[2], &parts[3], &call),
                  0u);
        EXPECT_EQ(viewOf(parts[0]), c.directory);
        EXPECT_EQ(viewOf(parts[1]), c.fileName);
        EXPECT_EQ(viewOf(parts[2]), c.baseName);
        EXPECT_EQ(viewOf(parts[3]), c.extension);
        module->freePathParts(module, &parts[0], &parts[1], &parts[2], &parts[3], &call);
    }
    // Each of these ends in a separator or a drive's colon and so has no file name, which makes it
    // a bad path to split.
    for (const std::u16string_view path : {u"C:\\work\\", u"C:\\", u"w/", u"C:"}) {
        WideText parts[4]{};
        EXPECT_EQ(module->splitPath(module, path.data(), static_cast<std::int64_t>(path.size()), &parts[0],
                                    &parts[1], &parts[2], &parts[3], &call),
                  qx::kFileBadPath);
    }
    WideText built{};
    // The numbers are lengths in UTF-16 units without the NUL: 7 for "C:\work", 3 each for "run"
    // and "log".
    ASSERT_EQ(module->buildPath(module, u"C:\\work", 7, u"run", 3, u"log", 3, &built, &call), 0u);
    EXPECT_EQ(viewOf(built), u"C:\\work\\run.log");
    module->freePath(module, &built, &call);
    // The directory already ends in '/', which counts as a separator here, and a null extension of
    // length 0 adds no dot.
    ASSERT_EQ(module->buildPath(module, u"C:\\work/", 8, u"run", 3, nullptr, 0, &built, &call), 0u);
    EXPECT_EQ(viewOf(built), u"C:\\work/run");  // no doubled separator
    module->freePath(module, &built, &call);
}

// --- listings -----------------------------------------------------------------

void setTimes(const fs::path& path, std::int64_t createdUnix, std::int64_t writtenUnix) {
    auto fileTime = [](std::int64_t unix) {
        // The reverse of the conversion in the listing: seconds times ten million plus the
        // distance from 1601 to 1970. 1700000000 becomes 133444736000000000.
        const auto units = static_cast<std::uint64_t>(unix * 10000000 + 116444736000000000LL);
        return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
    };
    // FILE_WRITE_ATTRIBUTES is the access that SetFileTime needs; the backup flag would let the
    // same function work on a directory.
    const HANDLE file = ::CreateFileW(path.wstring().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const FILETIME created = fileTime(createdUnix);
    const FILETIME written = fileTime(writtenUnix);
    // The null in the middle leaves the last access time as it is.
    EXPECT_TRUE(::SetFileTime(file, &created, nullptr, &written));
    ::CloseHandle(file);
}

TEST_F(WindowsFileModule, ListsTheDirectoryFirstThenItsEntriesInByteOrderWithTheirTimes) {
    // Windows finds names in its own order (case ignored); the listing's is
    // the bytes of the UTF-8 names: upper case first, "é" after "z".
    for (const char* name : {"b.log", "Zeta", "a.txt", "\xc3\xa9t\xc3\xa9"}) writeFile(scratch.path() / fs::u8path(name), "12345");
    fs::create_directory(scratch.path() / "job-dir");
    // The two times lie 100 seconds apart, so a listing that mixed them up would be noticed.
    setTimes(scratch.path() / "a.txt", 1700000000, 1700000100);
    StatusCode status = 1;
    const std::vector<Seen> seen = list(scratch.path(), status);
    ASSERT_EQ(status, 0u);
    std::vector<std::u16string> names;
    for (const Seen& entry : seen) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"Zeta", u"a.txt", u"b.log", u"job-dir", u"\u00e9t\u00e9"}));
    // The indexes rely on the order just checked: 0 is the directory itself, 2 is a.txt and 4 is
    // job-dir.
    EXPECT_EQ(seen[0].kind, kDirEntryDirectory);
    EXPECT_EQ(seen[2].kind, kDirEntryFile);
    EXPECT_EQ(seen[2].size, 5u);
    EXPECT_EQ(seen[4].kind, kDirEntryDirectory);
    // Sizes are reported for files only, whatever the system says about a directory.
    EXPECT_EQ(seen[4].size, 0u);
    // The creation time is the preferred one, the last write the fallback
    // (wine keeps no creation time of its own: it reports one it made up).
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // The expected creation time is read back from the system, not taken from the value set above.
    ASSERT_TRUE(::GetFileAttributesExW((scratch.path() / "a.txt").wstring().c_str(), GetFileExInfoStandard, &data));
    const auto created = (static_cast<std::int64_t>(data.ftCreationTime.dwHighDateTime) << 32 |
                          data.ftCreationTime.dwLowDateTime) - 116444736000000000LL;
    // Ten million units make a second, and the remainder times 100 gives nanoseconds. Plain
    // division is enough here, for a time after 1970.
    EXPECT_DOUBLE_EQ(seen[2].preferredTime,
                     qxrt::kernelTimeFromUnix(created / 10000000, static_cast<int>(created % 10000000) * 100));
    EXPECT_DOUBLE_EQ(seen[2].fallbackTime, qxrt::kernelTimeFromUnix(1700000100, 0));
}

TEST_F(WindowsFileModule, AnEmptyDirectoryGivesNoListingAndAMissingOneIsNotFound) {
    fs::create_directory(scratch.path() / "empty");
    StatusCode status = 0;
    EXPECT_TRUE(list(scratch.path() / "empty", status).empty());
    // An empty directory has a status of its own and is not recorded as a failure, while the
    // missing one below is recorded with its path.
    EXPECT_EQ(status, qx::kEmptyDirectory);
    EXPECT_TRUE(recorded.empty());
    EXPECT_TRUE(list(scratch.path() / "absent", status).empty());
    EXPECT_EQ(status, qx::kFileNotFound);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].firstArgument, wide(scratch.path() / "absent"));
}

// --- record files -------------------------------------------------------------

TEST_F(WindowsFileModule, RecordsAreLinesOfAWindowsTextFileAndReopeningEmptiesIt) {
    const fs::path path = scratch.path() / "job.info";
    // Longer than the new records, so any rest of it would show up if opening did not empty the
    // file.
    writeFile(path, "an older, longer content");
    StatusCode status = 1;
    QxFileHandle* file = openFile(path, status);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(status, 0u);
    // Lengths are in bytes: nine characters make 18.
    EXPECT_EQ(file->write(file, u"Job ID: 7", 18, 0, 0, &call), 0u);
    EXPECT_EQ(file->write(file, u" ", 2, 0, 0, &call), 0u);
    EXPECT_EQ(file->close(file, &call), 0u);
    // The record of a single blank keeps its blank and still gets a line end.
    EXPECT_EQ(contentOf(path), "Job ID: 7\r\n \r\n");
}

TEST_F(WindowsFileModule, AFullDiskFailsTheRecordWithItsStatus) {
    const fs::path path = scratch.path() / "time.end";
    StatusCode status = 1;
    QxFileHandle* file = openFile(path, status);
    ASSERT_NE(file, nullptr);
    // Replaced only after the file is open, so it is the write of the record that fails and not
    // the opening.
    qxfile::systemCalls().writeFile = [](HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) -> BOOL {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    };
    EXPECT_EQ(file->write(file, u" ", 2, 0, 0, &call), qx::kFileNoRoom);
    // The real calls are back before the close, so that the handle is properly released and the
    // one recorded failure is the write's.
    qxfile::systemCalls() = qxfile::defaultSystemCalls();
    file->close(file, &call);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].firstArgument, wide(path));
}

// --- copies and deletes -------------------------------------------------------

void makeJobTree(const fs::path& top) {
    // Creates top and both levels below it in one call.
    fs::create_directories(top / "out" / "deeper");
    writeFile(top / "prog.bat", "@echo off\r\n");
    writeFile(top / "out" / "deeper" / "result.dat", std::string(200000, 'x'));
    // Made read-only afterwards, because Windows refuses to delete such a file until the attribute
    // is removed; the tree delete has to cope with that.
    writeFile(top / "read-only.txt", "kept");
    ::SetFileAttributesW((top / "read-only.txt").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
}

TEST_F(WindowsFileModule, CopiesAWholeTreeAndDeletesTheOriginalReadOnlyFilesAndAll) {
    const fs::path job = scratch.path() / "ZELJIXO-job";
    makeJobTree(job);
    const fs::path copy = scratch.path() / "results" / "ZELJIXO-job";
    // The parent of the destination has to exist beforehand; a copy does not create it, as a later
    // test shows.
    fs::create_directory(scratch.path() / "results");
    ASSERT_EQ(copyPath(job, copy), 0u);
    EXPECT_EQ(contentOf(copy / "prog.bat"), "@echo off\r\n");
    EXPECT_EQ(fs::file_size(copy / "out" / "deeper" / "result.dat"), 200000u);
    EXPECT_EQ(contentOf(copy / "read-only.txt"), "kept");
    // A destination that exists is not copied over.
    EXPECT_NE(copyPath(job, copy), 0u);
    // Drops what the refused second copy recorded, so that the final check speaks for the delete
    // alone.
    recorded.clear();
    ASSERT_EQ(deletePath(job, kDeleteTree), 0u);
    EXPECT_FALSE(fs::exists(job));
    EXPECT_TRUE(recorded.empty());
}

TEST_F(WindowsFileModule, ACopyThatFailsPartWayLeavesNothingAndSaysWhy) {
    const fs::path job = scratch.path() / "job";
    makeJobTree(job);
    const fs::path copy = scratch.path() / "copy";
    // Data can be written, but flushing it to the disk fails, so the copy breaks off after it has
    // already created something.
    qxfile::systemCalls().flushFileBuffers = [](HANDLE) -> BOOL {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    };
    EXPECT_EQ(copyPath(job, copy), qx::kFileNoRoom);
    qxfile::systemCalls() = qxfile::defaultSystemCalls();
    // Nothing may remain under the destination's name, or a caller could take a partial tree for a
    // finished copy.
    EXPECT_FALSE(fs::exists(copy));
    // One failed copy gives one recorded status, although the tree holds three files.
    ASSERT_EQ(recorded.size(), 1u);
}

TEST_F(WindowsFileModule, ACopyIntoItselfOrIntoAMissingDirectoryIsRefused) {
    // Created with a capital letter, while the first destination below spells it in lower case.
    const fs::path job = scratch.path() / "Job";
    makeJobTree(job);
    // Names that differ in case name the same directory.
    EXPECT_EQ(copyPath(job, scratch.path() / "job" / "out" / "again"), qx::kFileCopyIntoItself);
    // The refusal has to come before anything is created inside the source.
    EXPECT_FALSE(fs::exists(job / "out" / "again"));
    recorded.clear();
    EXPECT_EQ(copyPath(job, scratch.path() / "absent" / "job"), qx::kFileNotFound);
    ASSERT_EQ(recorded.size(), 1u);
    // The recorded path is the missing parent, not the destination, since the parent is what the
    // user has to create.
    EXPECT_EQ(recorded[0].firstArgument, wide(scratch.path() / "absent"));
}

// --- links --------------------------------------------------------------------

// A symbolic link where the system lets this user make one (wine 8 says it
// made one and makes nothing).
bool makeLink(const fs::path& link, const fs::path& target, bool directory) {
    const DWORD flags = (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2;  // unprivileged create
    // The last comparison is needed because INVALID_FILE_ATTRIBUTES has all bits set: for a link
    // that was never made, the reparse bit alone would look present.
    return ::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), flags) != 0 &&
           (::GetFileAttributesW(link.wstring().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           ::GetFileAttributesW(link.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST_F(WindowsFileModule, ALinkIsListedAsALinkAndNeitherWrittenThroughNorFollowedByADelete) {
    const fs::path elsewhere = scratch.path() / "elsewhere";
    fs::create_directory(elsewhere);
    writeFile(elsewhere / "precious", "keep me");
    const fs::path job = scratch.path() / "job";
    fs::create_directory(job);
    if (!makeLink(job / "time.end", elsewhere / "precious", false) || !makeLink(job / "out", elsewhere, true)) {
        GTEST_SKIP() << "no symbolic links here";
    }
    StatusCode status = 1;
    const std::vector<Seen> seen = list(job, status);
    // The directory itself, then "out" and "time.end" in byte order, which gives the indexes used
    // below.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].name, u"out");
    EXPECT_EQ(seen[1].kind, kDirEntryLink);
    EXPECT_EQ(seen[2].kind, kDirEntryLink);

    // Opening a record file empties what is there. Following the link would wipe a file outside
    // the job directory, so the open must fail.
    EXPECT_EQ(openFile(job / "time.end", status), nullptr);
    EXPECT_NE(status, 0u);
    EXPECT_EQ(contentOf(elsewhere / "precious"), "keep me");

    recorded.clear();
    // The delete removes both links along with the directory, and must not descend through "out"
    // into the directory it leads to.
    EXPECT_EQ(deletePath(job, kDeleteTree), 0u);
    EXPECT_FALSE(fs::exists(job));
    EXPECT_EQ(contentOf(elsewhere / "precious"), "keep me");
}

// --- the owner ----------------------------------------------------------------

TEST_F(WindowsFileModule, WhatTheUserMadeIsTheUsersAndNothingIsNobodys) {
    // Created by the user running the test, so the owner check has to accept it.
    fs::create_directory(scratch.path() / "user");
    EXPECT_EQ(checkOwner(scratch.path() / "user"), 0u);
    EXPECT_EQ(checkOwner(scratch.path() / "absent"), qx::kFileNotFound);
    // A missing path is told by the status alone; the owner check records nothing for it.
    EXPECT_TRUE(recorded.empty());
}

}  // namespace
