// checkExists, createDirectory, deletePath and copyPath on a scratch tree,
// with failures injected through the system-call table.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "runtime/fileio/test_support.h"

namespace {

using qxfiletest::contentOf;
using qxfiletest::FileModuleTest;
using qxfiletest::SystemCallsRestorer;
using qxfiletest::wide;
using qxfiletest::writeFile;
namespace fs = std::filesystem;

TEST_F(FileModuleTest, CheckExistsAnswersWithoutRecording) {
    writeFile(root / "file", "x");
    fs::create_symlink(root / "nowhere", root / "dangling");
    EXPECT_EQ(checkExists(wide(root)), 0u);
    EXPECT_EQ(checkExists(wide(root / "file")), 0u);
    EXPECT_EQ(checkExists(wide(root / "dangling")), 0u);  // the name is taken
    EXPECT_EQ(checkExists(wide(root / "missing")), qx::kFileNotFound);
    // Using a file as a directory gives ENOTDIR rather than ENOENT; checkPathExists answers both
    // with the same status.
    EXPECT_EQ(checkExists(wide(root / "file" / "below")), qx::kFileNotFound);
    EXPECT_EQ(checkExists(u""), qx::kFileNotFound);
    EXPECT_EQ(checkExists(wide(root) + u"/x\xD800"), qx::kFileNotFound);  // a lone surrogate names nothing
    EXPECT_TRUE(context.recorded.empty());
}

TEST_F(FileModuleTest, CheckExistsReadsOnlyTheCountedUnits) {
    writeFile(root / "job", "x");
    // The buffer runs on past the counted units: a reader that ignored the count would look for
    // "jobXYZ", which does not exist.
    const std::u16string path = wide(root / "job") + u"XYZ";
    EXPECT_EQ(module->checkExists(module, path.data(), static_cast<std::int64_t>(path.size() - 3), &call), 0u);
}

TEST_F(FileModuleTest, CreateDirectoryMakesOneLevel) {
    EXPECT_EQ(createDirectory(wide(root / "user")), 0u);
    EXPECT_TRUE(fs::is_directory(root / "user"));
    EXPECT_TRUE(context.recorded.empty());

    // An existing directory fails: the job directory name must be new.
    EXPECT_EQ(createDirectory(wide(root / "user")), qx::kFileExists);
    expectRecorded(qx::kFileExists, root / "user");

    // mkdir makes no missing parents, so the absent "no" fails the call. The record holds the
    // whole path that was asked for, not the part that is missing.
    EXPECT_EQ(createDirectory(wide(root / "no" / "such")), qx::kFileNotFound);
    expectRecorded(qx::kFileNotFound, root / "no" / "such");
}

TEST_F(FileModuleTest, CreateDirectoryRefusesABrokenPath) {
    const std::u16string path = wide(root) + u"/\xDC00x";
    EXPECT_EQ(createDirectory(path), qx::kFileBadPath);
    ASSERT_EQ(context.recorded.size(), 1u);
    // The units are recorded as they came in, lone surrogate included. checkExists answers such a
    // path with kFileNotFound and records nothing, while a call meant to change something reports
    // it.
    EXPECT_EQ(context.recorded[0].firstArgument, path);
}

TEST_F(FileModuleTest, CreateDirectoryWhereItIsNotAllowedIsNotPermitted) {
    // Injected, so that the test also holds for a user whom no mode stops.
    SystemCallsRestorer restore;
    // "locked" is never created. The replacement fails before the system looks at the path, so the
    // status can come only from EACCES and not from the missing parent.
    qxfile::systemCalls().mkdir = [](const char*, mode_t) {
        errno = EACCES;
        return -1;
    };
    EXPECT_EQ(createDirectory(wide(root / "locked" / "d")), qx::kFileNotPermitted);
    expectRecorded(qx::kFileNotPermitted, root / "locked" / "d");
}

TEST_F(FileModuleTest, DeleteOneEntry) {
    writeFile(root / "time.end", " \n");
    fs::create_directory(root / "empty");
    EXPECT_EQ(deletePath(wide(root / "time.end"), 0), 0u);
    EXPECT_EQ(deletePath(wide(root / "empty"), 0), 0u);
    EXPECT_FALSE(fs::exists(root / "time.end"));
    EXPECT_FALSE(fs::exists(root / "empty"));

    // The second delete already fails at the lstat that chooses between rmdir and unlink. Unlike
    // checkExists, a delete records that nothing was there.
    EXPECT_EQ(deletePath(wide(root / "time.end"), 0), qx::kFileNotFound);
    expectRecorded(qx::kFileNotFound, root / "time.end");
}

TEST_F(FileModuleTest, DeleteWithoutTheFlagLeavesAFullDirectory) {
    fs::create_directory(root / "job");
    writeFile(root / "job" / "host.node1", " \n");
    // Without the tree flag the directory goes straight to rmdir, which refuses one that still has
    // entries. That error is none of the causes with a status of their own, so it comes back as
    // the general I/O error.
    EXPECT_EQ(deletePath(wide(root / "job"), 0), qx::kFileIoError);
    expectRecorded(qx::kFileIoError, root / "job");
    EXPECT_TRUE(fs::exists(root / "job" / "host.node1"));
}

TEST_F(FileModuleTest, DeleteTreeRemovesEverythingBelowButFollowsNoLink) {
    fs::create_directories(root / "job" / "out" / "deep");
    writeFile(root / "job" / "run.sh", "echo\n");
    writeFile(root / "job" / "out" / "deep" / "result", "42");
    fs::create_directory(root / "elsewhere");
    writeFile(root / "elsewhere" / "keep", "k");
    // deleteTree looks at each entry with lstat, so it sees a link here and unlinks it. With stat
    // it would see a directory, descend into "elsewhere" and delete "keep".
    fs::create_directory_symlink(root / "elsewhere", root / "job" / "link");

    EXPECT_EQ(deletePath(wide(root / "job"), kDeleteTree), 0u);
    EXPECT_FALSE(fs::exists(root / "job"));
    EXPECT_EQ(contentOf(root / "elsewhere" / "keep"), "k");
    EXPECT_TRUE(context.recorded.empty());
}

TEST_F(FileModuleTest, DeleteTreeGoesOnPastAFailureAndReportsIt) {
    SystemCallsRestorer restore;
    fs::create_directory(root / "job");
    writeFile(root / "job" / "a", "1");
    writeFile(root / "job" / "b", "2");
    qxfile::systemCalls().unlink = [](const char* path) {
        // Only "a" is refused; "b" goes to the real unlink. The expectations below hold in
        // whichever order the two names are read, because the loop keeps the first non-zero status
        // and carries on.
        if (std::string_view(path).ends_with("/a")) {
            errno = EACCES;
            return -1;
        }
        return ::unlink(path);
    };
    EXPECT_EQ(deletePath(wide(root / "job"), kDeleteTree), qx::kFileNotPermitted);
    EXPECT_TRUE(fs::exists(root / "job" / "a"));
    EXPECT_FALSE(fs::exists(root / "job" / "b"));
    // The first failure is the one reported; the directory that could not be
    // emptied adds its own.
    ASSERT_GE(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].firstArgument, wide(root / "job" / "a"));
}

TEST_F(FileModuleTest, CopyAFileKeepsContentAndMode) {
    writeFile(root / "run.sh", "#!/bin/sh\necho \xec\x83\x81\xed\x83\x9c\n");
    // The mode is 0740. copyFile passes the source's mode to open, where the umask still applies,
    // and 0740 shares no bit with the common umask 022, so it arrives whole.
    fs::permissions(root / "run.sh", fs::perms::owner_all | fs::perms::group_read);
    fs::create_directory(root / "job");
    EXPECT_EQ(copyPath(wide(root / "run.sh"), wide(root / "job" / "run.sh")), 0u);
    EXPECT_EQ(contentOf(root / "job" / "run.sh"), contentOf(root / "run.sh"));
    EXPECT_EQ(fs::status(root / "job" / "run.sh").permissions(), fs::perms::owner_all | fs::perms::group_read);
    EXPECT_TRUE(context.recorded.empty());
}

TEST_F(FileModuleTest, CopyAWholeTree) {
    const fs::path job = root / "work" / "ZELJIXO-1";
    fs::create_directories(job / "out" / "deep");
    fs::create_directory(job / "empty");
    writeFile(job / "job.id.42", " \n");
    writeFile(job / "out" / "deep" / "result", std::string(200000, 'r'));  // more than one read
    fs::create_symlink("job.id.42", job / "link");
    fs::create_directory(root / "results");

    EXPECT_EQ(copyPath(wide(job), wide(root / "results" / "ZELJIXO-1")), 0u);
    const fs::path copy = root / "results" / "ZELJIXO-1";
    EXPECT_EQ(contentOf(copy / "job.id.42"), " \n");
    // copyFile's buffer holds 65536 bytes, so 200000 bytes need at least four reads: three full
    // ones make 196608 and 3392 remain. A lost or repeated block would show here.
    EXPECT_EQ(contentOf(copy / "out" / "deep" / "result"), std::string(200000, 'r'));
    EXPECT_TRUE(fs::is_directory(copy / "empty"));
    // The link's text is copied unchanged. Being relative, it now leads to the copy's own
    // job.id.42 and not back to the source.
    EXPECT_EQ(fs::read_symlink(copy / "link"), "job.id.42");
    EXPECT_TRUE(fs::exists(job / "job.id.42"));  // the source stays
}

TEST_F(FileModuleTest, CopyOntoSomethingThatExistsChangesNothing) {
    fs::create_directory(root / "job");
    writeFile(root / "job" / "new", "new");
    fs::create_directory(root / "results");
    fs::create_directory(root / "results" / "job");
    writeFile(root / "results" / "job" / "old", "old");

    // mkdir fails before the destination enters made_, so the clean-up after the failure finds
    // nothing to take back. Were the path noted before the call succeeded, the clean-up would try
    // to remove a directory that the copy did not make.
    EXPECT_EQ(copyPath(wide(root / "job"), wide(root / "results" / "job")), qx::kFileExists);
    expectRecorded(qx::kFileExists, root / "results" / "job");
    EXPECT_EQ(contentOf(root / "results" / "job" / "old"), "old");
    EXPECT_FALSE(fs::exists(root / "results" / "job" / "new"));

    writeFile(root / "file", "mine");
    // For a file it is O_EXCL that refuses: without it the open would succeed on the existing file
    // and the copy would write over "mine".
    EXPECT_EQ(copyPath(wide(root / "job" / "new"), wide(root / "file")), qx::kFileExists);
    EXPECT_EQ(contentOf(root / "file"), "mine");
    EXPECT_EQ(contentOf(root / "job" / "new"), "new");
}

TEST_F(FileModuleTest, CopyOfAMissingSourceFails) {
    // A source that cannot be resolved skips the test for copying into itself, and the
    // destination's directory exists, so the failure comes from the copy's first lstat and names
    // the source.
    EXPECT_EQ(copyPath(wide(root / "missing"), wide(root / "copy")), qx::kFileNotFound);
    expectRecorded(qx::kFileNotFound, root / "missing");
    EXPECT_FALSE(fs::exists(root / "copy"));
}

TEST_F(FileModuleTest, CopyIntoADirectoryThatDoesNotExistNamesThatDirectory) {
    fs::create_directories(root / "job");
    EXPECT_EQ(copyPath(wide(root / "job"), wide(root / "results" / "job")), qx::kFileNotFound);
    // copyEntry checks the destination's parent before it copies. Left to mkdir, the same error
    // would name "results/job", a path that is meant not to exist yet.
    expectRecorded(qx::kFileNotFound, root / "results");
    EXPECT_FALSE(fs::exists(root / "results"));
    EXPECT_TRUE(fs::exists(root / "job"));
}

TEST_F(FileModuleTest, CopyIntoItselfIsRefused) {
    fs::create_directories(root / "job" / "sub");
    // The destination's parent resolves to ".../job/sub", which begins with ".../job/", so the
    // copy is refused before anything is made. The source is the first of the two paths recorded.
    EXPECT_EQ(copyPath(wide(root / "job"), wide(root / "job" / "sub" / "copy")), qx::kFileCopyIntoItself);
    expectRecorded(qx::kFileCopyIntoItself, root / "job");
    EXPECT_FALSE(fs::exists(root / "job" / "sub" / "copy"));
}

TEST_F(FileModuleTest, CopyIntoASiblingThatBeginsWithTheSourcesNameIsAllowed) {
    fs::create_directories(root / "job");
    writeFile(root / "job" / "a", "a");
    fs::create_directories(root / "job2");
    // isInside compares against the source with a slash added: ".../job2" does not begin with
    // ".../job/". A bare prefix test would take "job2" for a part of "job" and refuse this copy.
    EXPECT_EQ(copyPath(wide(root / "job"), wide(root / "job2" / "x")), 0u);
    EXPECT_EQ(contentOf(root / "job2" / "x" / "a"), "a");
    EXPECT_TRUE(context.recorded.empty());
}

TEST_F(FileModuleTest, CopyOfALinkToADirectoryCopiesTheLink) {
    fs::create_directories(root / "elsewhere");
    writeFile(root / "elsewhere" / "secret", "s");
    fs::create_directory(root / "job");
    fs::create_directory_symlink(root / "elsewhere", root / "job" / "link");
    EXPECT_EQ(copyPath(wide(root / "job"), wide(root / "copy")), 0u);
    EXPECT_TRUE(fs::is_symlink(root / "copy" / "link"));
    EXPECT_EQ(fs::read_symlink(root / "copy" / "link"), root / "elsewhere");
    // A link given as the source itself is treated like one met inside a tree: lstat reports the
    // link, so the directory it leads to is not copied.
    EXPECT_EQ(copyPath(wide(root / "job" / "link"), wide(root / "copied-link")), 0u);
    EXPECT_TRUE(fs::is_symlink(root / "copied-link"));
}

// What the copy opened (by descriptor) and which of those it synced.
std::map<int, std::string> openedPaths;
std::vector<std::string> syncedPaths;
int rememberingOpen(const char* path, int flags, mode_t mode) {
    const int fd = ::open(path, flags, mode);
    // The system hands out closed descriptor numbers again, so a later open overwrites the entry.
    // At the time of an fsync the map therefore names the file that holds the number now.
    if (fd >= 0) openedPaths[fd] = path;
    return fd;
}
int rememberingFsync(int fd) {
    syncedPaths.push_back(openedPaths[fd]);
    return ::fsync(fd);
}

TEST_F(FileModuleTest, ACopyIsSyncedBeforeItIsDone) {
    const fs::path job = root / "ZELJIXO-1";
    fs::create_directories(job / "out");
    writeFile(job / "job.id.1", " \n");
    writeFile(job / "out" / "result", "42");
    fs::create_directory(root / "results");
    SystemCallsRestorer restore;
    // These records are globals that outlive a test, so each test that reads them empties them
    // first.
    openedPaths.clear();
    syncedPaths.clear();
    qxfile::systemCalls().open = &rememberingOpen;
    qxfile::systemCalls().fsync = &rememberingFsync;

    const fs::path copy = root / "results" / "ZELJIXO-1";
    ASSERT_EQ(copyPath(wide(job), wide(copy)), 0u);
    // Siblings are synced in the order their names are read, so membership is checked without
    // order. Only the last place is fixed, and it is checked separately below.
    const std::set<std::string> synced(syncedPaths.begin(), syncedPaths.end());
    for (const fs::path& path : {copy / "job.id.1", copy / "out" / "result", copy / "out", copy, root / "results"}) {
        EXPECT_TRUE(synced.count(path.string())) << path;
    }
    // The entry of the copy is made durable last, after everything in it.
    EXPECT_EQ(syncedPaths.back(), (root / "results").string());
}

// A sync that fails at the path that ends with `failingSuffix`.
std::string failingSuffix;
int failingFsync(int fd) {
    if (openedPaths[fd].ends_with(failingSuffix)) {
        // The error must not be EINVAL: synced() takes that as a file system that cannot sync and
        // lets the copy go on, so the test would see a success.
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

// The parameter is the path suffix at which failingFsync fails, so each run breaks the copy at a
// different stage.
class CopyFailingToSync : public FileModuleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CopyFailingToSync, FailsAndLeavesNothingBehind) {
    const fs::path job = root / "ZELJIXO-8";
    fs::create_directories(job / "out");
    writeFile(job / "out" / "result", "42");
    fs::create_directory(root / "results");
    SystemCallsRestorer restore;
    openedPaths.clear();
    failingSuffix = GetParam();
    qxfile::systemCalls().open = &rememberingOpen;
    qxfile::systemCalls().fsync = &failingFsync;

    // With "/results" the tree is already complete when the sync of its parent fails. The copy
    // still counts as failed and is removed whole, since its name may not be durable.
    EXPECT_EQ(copyPath(wide(job), wide(root / "results" / "ZELJIXO-8")), qx::kFileIoError);
    // The failure is recorded where it happens; the enclosing copyDirectory calls only pass the
    // status up, so one failure leaves one record however deep it lies.
    EXPECT_EQ(context.recorded.size(), 1u);
    EXPECT_TRUE(fs::is_empty(root / "results"));
    EXPECT_EQ(contentOf(job / "out" / "result"), "42");
}

// A file, a directory of the copy, and the directory that holds the copy.
INSTANTIATE_TEST_SUITE_P(Places, CopyFailingToSync, ::testing::Values("/result", "/out", "/results"));

TEST_F(FileModuleTest, CopyToAnUnwritableDestinationFailsAndLeavesTheSourceWhole) {
    fs::create_directories(root / "job");
    writeFile(root / "job" / "a", "a");
    fs::create_directory(root / "locked");
    // Injected, so that the test also holds for a user whom no mode stops.
    SystemCallsRestorer restore;
    qxfile::systemCalls().mkdir = [](const char* path, mode_t mode) {
        // The slash after "locked" limits the refusal to paths below that directory; the directory
        // itself still opens normally.
        if (std::string_view(path).find("/locked/") != std::string_view::npos) {
            errno = EACCES;
            return -1;
        }
        return ::mkdir(path, mode);
    };
    qxfile::systemCalls().open = [](const char* path, int flags, mode_t mode) {
        // A directory source fails at mkdir, but a file source is created by open, so both are
        // replaced. Testing O_CREAT lets opens for reading through.
        if ((flags & O_CREAT) && std::string_view(path).find("/locked/") != std::string_view::npos) {
            errno = EACCES;
            return -1;
        }
        return ::open(path, flags, mode);
    };
    EXPECT_EQ(copyPath(wide(root / "job"), wide(root / "locked" / "job")), qx::kFileNotPermitted);
    expectRecorded(qx::kFileNotPermitted, root / "locked" / "job");
    EXPECT_EQ(copyPath(wide(root / "job" / "a"), wide(root / "locked" / "a")), qx::kFileNotPermitted);
    expectRecorded(qx::kFileNotPermitted, root / "locked" / "a");
    EXPECT_TRUE(fs::is_empty(root / "locked"));
    EXPECT_EQ(contentOf(root / "job" / "a"), "a");
}

// A copy whose writes fail once `allowed` files have been written.
int filesWritten = 0;
int allowedFiles = 0;
int failingError = ENOSPC;
ssize_t writeUntilFull(int fd, const void* data, size_t bytes) {
    // The counter advances on closes. With 2 allowed, the first file is written and its two closes
    // bring the count to 2, so the next file's first write fails. With 0 the very first write
    // fails.
    if (filesWritten >= allowedFiles) {
        errno = failingError;
        return -1;
    }
    return ::write(fd, data, bytes);
}
int countingClose(int fd) {
    ++filesWritten;  // each copied file closes its two descriptors
    return ::close(fd);
}

class CopyFailingPartWay : public FileModuleTest, public ::testing::WithParamInterface<int> {};

TEST_P(CopyFailingPartWay, LeavesNothingBehind) {
    const fs::path job = root / "ZELJIXO-7";
    // One file lies at each of three depths, so a failure can leave directories that are partly
    // filled, and the clean-up has to empty them from the inside out.
    fs::create_directories(job / "a" / "b");
    writeFile(job / "1.txt", "one");
    writeFile(job / "a" / "2.txt", "two");
    writeFile(job / "a" / "b" / "3.txt", "three");
    fs::create_directory(root / "results");

    SystemCallsRestorer restore;
    filesWritten = 0;
    allowedFiles = GetParam();
    failingError = ENOSPC;
    qxfile::systemCalls().write = &writeUntilFull;
    qxfile::systemCalls().close = &countingClose;

    const fs::path copy = root / "results" / "ZELJIXO-7";
    // Even with 4 allowed the copy cannot finish: two finished files have made four closes before
    // the third is written, whatever the order of the names.
    EXPECT_EQ(copyPath(wide(job), wide(copy)), qx::kFileNoRoom);
    ASSERT_EQ(context.recorded.size(), 1u);
    EXPECT_EQ(context.recorded[0].status, qxfiletest::widened(qx::kFileNoRoom));
    // copyFile notes a file in made_ as soon as it is created, before the first write, so a file
    // that received no bytes is removed too. Otherwise it would keep its directory from being
    // removed.
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::is_empty(root / "results"));
    EXPECT_EQ(contentOf(job / "a" / "b" / "3.txt"), "three");
}

// Failing at the first, a middle and the last file (two closes per file).
INSTANTIATE_TEST_SUITE_P(Files, CopyFailingPartWay, ::testing::Values(0, 2, 4));

TEST_F(FileModuleTest, CopyWhoseSubdirectoryCannotBeMadeLeavesNothingBehind) {
    const fs::path job = root / "job";
    fs::create_directories(job / "z");
    writeFile(job / "a", "a");
    SystemCallsRestorer restore;
    qxfile::systemCalls().mkdir = [](const char* path, mode_t mode) {
        // The top directory is made normally and only "z" fails. "z" never enters made_, while
        // "copy", and "a" if it was copied first, do and are taken back.
        if (std::string_view(path).ends_with("/z")) {
            errno = EIO;
            return -1;
        }
        return ::mkdir(path, mode);
    };
    EXPECT_EQ(copyPath(wide(job), wide(root / "copy")), qx::kFileIoError);
    expectRecorded(qx::kFileIoError, root / "copy" / "z");
    EXPECT_FALSE(fs::exists(root / "copy"));
}

TEST_F(FileModuleTest, AFullDiskAtCloseFailsTheCopy) {
    writeFile(root / "big", "data");
    SystemCallsRestorer restore;
    qxfile::systemCalls().close = [](int fd) {
        ::close(fd);
        // The descriptor is really closed first, so that the test leaks none. errno is set
        // afterwards because the real close could change it.
        errno = EDQUOT;
        return -1;
    };
    // copyFile closes the output explicitly and checks the result; a close left to the destructor
    // could not change the status returned. A used-up quota counts as no room, as a full disk
    // does.
    EXPECT_EQ(copyPath(wide(root / "big"), wide(root / "copy")), qx::kFileNoRoom);
    // The data was written and synced by then, yet the file goes: the caller must not find a copy
    // whose call reported a failure.
    EXPECT_FALSE(fs::exists(root / "copy"));
}

}  // namespace
