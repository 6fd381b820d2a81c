// openFile and the record file's write and close: one line per UTF-16
// record in UTF-8, a full disk reported, failures recorded in the context of
// the open attributes.
#include <cerrno>
#include <unistd.h>

#include "runtime/fileio/test_support.h"

namespace {

using qxfiletest::contentOf;
using qxfiletest::FileModuleTest;
using qxfiletest::SystemCallsRestorer;
using qxfiletest::wide;
using qxfiletest::writeFile;
namespace fs = std::filesystem;

TEST_F(FileModuleTest, MarkerFileHoldsOneBlankLine) {
    // Starts at 1 so that the 0 expected below must come from openFile.
    StatusCode status = 1;
    QxFileHandle* handle = openFile(wide(root / "job.id.4711"), status);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(status, 0u);
    ASSERT_GE(handle->structSize, sizeof(QxFileHandle));
    EXPECT_EQ(writeRecord(handle, u" "), 0u);
    EXPECT_EQ(handle->close(handle, &call), 0u);
    EXPECT_EQ(contentOf(root / "job.id.4711"), " \n");
    EXPECT_TRUE(context.recorded.empty());
}

// The empty record must still give a line of its own, and the Korean text checks units that take
// three bytes each in UTF-8.
TEST_F(FileModuleTest, RecordsBecomeUtf8Lines) {
    StatusCode status = 1;
    QxFileHandle* handle = openFile(wide(root / "job.info"), status);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(writeRecord(handle, u"Time job submitted:     18DEC2026:21:20:19"), 0u);
    EXPECT_EQ(writeRecord(handle, u"\uc2e4\ud589 \ud638\uc2a4\ud2b8 \uc774\ub984: node1"), 0u);  // 실행 호스트 이름
    EXPECT_EQ(writeRecord(handle, u""), 0u);
    EXPECT_EQ(writeRecord(handle, u"Job ID:                 17"), 0u);
    handle->close(handle, &call);
    EXPECT_EQ(contentOf(root / "job.info"),
              "Time job submitted:     18DEC2026:21:20:19\n"
              "\xec\x8b\xa4\xed\x96\x89 \xed\x98\xb8\xec\x8a\xa4\xed\x8a\xb8 \xec\x9d\xb4\xeb\xa6\x84: node1\n"
              "\n"
              "Job ID:                 17\n");
}

TEST_F(FileModuleTest, RecordDataNeedNotBeAligned) {
    StatusCode status = 1;
    QxFileHandle* handle = openFile(wide(root / "list"), status);
    ASSERT_NE(handle, nullptr);
    // alignas(2) fixes the array at an even address, which makes bytes + 1 odd for certain. The
    // pairs 'r', 0 and so on are little-endian units, so 6 bytes hold 3 of them.
    alignas(2) char bytes[7] = {0, 'r', 0, 'u', 0, 'n', 0};  // "run" from the second byte on
    EXPECT_EQ(handle->write(handle, bytes + 1, 6, 0, 0, &call), 0u);
    handle->close(handle, &call);
    EXPECT_EQ(contentOf(root / "list"), "run\n");
}

// One link points to an existing file, the other to nothing. Following the first would empty
// someone's file, following the second would create one, so both targets are checked at the end.
TEST_F(FileModuleTest, OpenFileWritesNothingThroughALink) {
    writeFile(root / "elsewhere", "someone's data\n");
    fs::create_symlink(root / "elsewhere", root / "time.end");
    fs::create_symlink(root / "nowhere", root / "job.info");
    for (const char* name : {"time.end", "job.info"}) {
        // Starts at 0 here, since it is the failure that has to change it.
        StatusCode status = 0;
        EXPECT_EQ(openFile(wide(root / name), status), nullptr) << name;
        EXPECT_NE(status, 0u);
        ASSERT_EQ(context.recorded.size(), 1u);
        EXPECT_EQ(context.recorded[0].firstArgument, wide(root / name));
        context.recorded.clear();
    }
    EXPECT_EQ(contentOf(root / "elsewhere"), "someone's data\n");
    EXPECT_FALSE(fs::exists(root / "nowhere"));
}

// The new content is shorter than the old, so a file that was not emptied would show the rest of
// the older lines.
TEST_F(FileModuleTest, OpenFileReplacesAnExistingFile) {
    writeFile(root / "job.info", "an older collection\nwith two lines\n");
    StatusCode status = 1;
    QxFileHandle* handle = openFile(wide(root / "job.info"), status);
    ASSERT_NE(handle, nullptr);
    writeRecord(handle, u"new");
    handle->close(handle, &call);
    EXPECT_EQ(contentOf(root / "job.info"), "new\n");
}

TEST_F(FileModuleTest, OpenFileFailureSetsTheStatusWordAndRecordsInTheAttributesContext) {
    // The attributes' context is the one that hears of the failure.
    qxfiletest::RecordingContext other;
    // Set so that a record in the wrong context would be seen. Writing and closing differ: they
    // prefer the context of the call and fall back on the one from the open.
    call.context = &other.context;
    StatusCode status = 0;
    // The directory "no" does not exist, so the file cannot be created in it.
    EXPECT_EQ(openFile(wide(root / "no" / "job.info"), status), nullptr);
    EXPECT_EQ(status, qx::kFileNotFound);
    expectRecorded(qx::kFileNotFound, root / "no" / "job.info");
    EXPECT_TRUE(other.recorded.empty());

    // An empty path is turned down with a status of its own, not as a missing file.
    EXPECT_EQ(openFile(u"", status), nullptr);
    EXPECT_EQ(status, qx::kFileBadPath);
}

// write as it goes on a full disk: the first `room` bytes fit, then ENOSPC.
std::size_t room = 0;
// room is counted down across calls. A block that does not fit is first written in part, as a
// short write, and the error comes with the next call.
ssize_t writeToFullDisk(int fd, const void* data, size_t bytes) {
    if (room == 0) {
        errno = ENOSPC;
        return -1;
    }
    const std::size_t fits = std::min(room, bytes);
    room -= fits;
    return ::write(fd, data, fits);
}

// A record cut off by a full disk must fail, although its first bytes were written.
TEST_F(FileModuleTest, FullDiskOnWriteIsReported) {
    StatusCode status = 1;
    const fs::path path = root / "zeljixo.stagein.files";
    QxFileHandle* handle = openFile(wide(path), status);
    ASSERT_NE(handle, nullptr);
    // The table is shared by the whole process, so a swapped entry has to be put back before other
    // tests run.
    SystemCallsRestorer restore;
    // "run.sh" and its line end take 7 bytes, which leaves 2 for "input.dat"; the file therefore
    // ends in "in".
    room = 9;  // the first record and a part of the second
    qxfile::systemCalls().write = &writeToFullDisk;
    EXPECT_EQ(writeRecord(handle, u"run.sh"), 0u);
    EXPECT_EQ(writeRecord(handle, u"input.dat"), qx::kFileNoRoom);
    expectRecorded(qx::kFileNoRoom, path);
    // room is 0 by now, so this record fails at its first call and adds nothing to the file.
    EXPECT_EQ(writeRecord(handle, u"more.dat"), qx::kFileNoRoom);
    context.recorded.clear();
    handle->close(handle, &call);
    EXPECT_EQ(contentOf(path), "run.sh\nin");
}

// A write that takes fewer bytes than asked is no error: the rest must follow, here in ten calls
// for the ten bytes of "input.dat" and its line end.
TEST_F(FileModuleTest, ShortWritesAreCarriedOn) {
    StatusCode status = 1;
    QxFileHandle* handle = openFile(wide(root / "list"), status);
    ASSERT_NE(handle, nullptr);
    SystemCallsRestorer restore;
    qxfile::systemCalls().write = [](int fd, const void* data, size_t bytes) {
        return ::write(fd, data, bytes > 0 ? 1 : 0);  // one byte at a time
    };
    EXPECT_EQ(writeRecord(handle, u"input.dat"), 0u);
    handle->close(handle, &call);
    EXPECT_EQ(contentOf(root / "list"), "input.dat\n");
}

// The object is deleted even when the close fails, so the test does not touch the handle again.
TEST_F(FileModuleTest, AFailedCloseIsReportedAndTheHandleIsGone) {
    StatusCode status = 1;
    QxFileHandle* handle = openFile(wide(root / "marker"), status);
    ASSERT_NE(handle, nullptr);
    SystemCallsRestorer restore;
    qxfile::systemCalls().close = [](int fd) {
        ::close(fd);
        // Set after the real close, which frees the descriptor but could change errno itself.
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(handle->close(handle, &call), qx::kFileIoError);
    expectRecorded(qx::kFileIoError, root / "marker");
}

}  // namespace
