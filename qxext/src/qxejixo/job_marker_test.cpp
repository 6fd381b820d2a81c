// Marker files: one blank record in the job directory, named after what
// it marks.
#include "qxext/src/qxejixo/job_marker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kernelapi/text.h"
#include "qxext/src/qxejixo/testing/open_session.h"
#include "qxext/src/qxejixo/testing/service_harness.h"

namespace zeljixo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::fileText;
using testing::OpenSession;
using testing::ServiceHarness;

// The fixture holds an open session whose job directory is not set at first. A test that wants a
// marker written calls giveJobDirectory() before write(); without that call it sees the case with
// no directory.
class JobMarker : public ::testing::Test {
protected:
    JobMarker() { fs::create_directory(directory); }

    // The session's job directory as the set-up leaves it: a pool text
    // that the release frees.
    void giveJobDirectory(const std::string& path) {
        // The harness text is copied into a buffer of the request's pool because the session's
        // directory is later released through that pool. Whoever calls this twice must free the
        // first copy in between, as the field is simply overwritten.
        const WideText wide = harness.text(path);
        char16_t* copy = nullptr;
        dupWide(harness.request().pool, wide.text, wide.length, &copy);
        open.session.jobDirectory = {copy, wide.length};
    }
    StatusCode write(std::u16string_view name) {
        return writeJobInfo(&open.session, name.data(), static_cast<std::int64_t>(name.size()));
    }
    // Opening the session in the fixture has already logged the lines of getGridInfoFromMetadata.
    // They are left out so that a test can compare the marker's own lines in full.
    std::vector<std::string> tracesAndErrors() {
        std::vector<std::string> lines;
        for (const testing::LogLine& line : harness.log())
            if (line.text.find("getGridInfoFromMetadata") == std::string::npos) lines.push_back(line.text);
        return lines;
    }

    // The order of these members matters: the directory path and the open session are both
    // initialised from the harness.
    ServiceHarness harness;
    fs::path directory = harness.work() / "job";
    OpenSession open{harness};
};

// Each marker must take exactly three calls of the file module, in the order open, write, close,
// and leave three trace lines with the full path in the middle one. The loop runs with a name that
// carries an ID and with one that carries nothing.
TEST_F(JobMarker, AMarkerIsOneBlankRecordNamedAfterWhatItMarks) {
    for (const std::u16string_view name : {std::u16string_view(u"job.id.ABCD"), std::u16string_view(u"time.end")}) {
        const std::string file = ServiceHarness::utf8(name);
        SCOPED_TRACE(file);
        // Calls made earlier, by opening the session or by the previous marker, are dropped so
        // that indices 0 to 2 below belong to this marker.
        harness.files.calls.clear();
        giveJobDirectory(directory.string());
        const std::size_t linesBefore = harness.log().size();
        ASSERT_EQ(write(name), 0u) << harness.logDump();

        // The file module stores the record as a line.
        EXPECT_EQ(fileText(directory / file), " \n");
        ASSERT_EQ(harness.files.calls.size(), 3u);
        const testing::FileCall& opened = harness.files.calls[0];
        EXPECT_EQ(opened.operation, "openFile");
        EXPECT_EQ(ServiceHarness::utf8(opened.path), (directory / file).string());
        EXPECT_EQ(opened.device, u"DISK    ");
        EXPECT_EQ(opened.recordLength, 512);
        EXPECT_EQ(opened.description, "job info file");
        EXPECT_EQ(opened.attributesContext, harness.request().taskContext);
        // Outside a job's set-up (the kill's "time.end") the option word stays 0.
        EXPECT_EQ(opened.option, 0);
        EXPECT_EQ(harness.files.calls[1].operation, "write");
        EXPECT_EQ(harness.files.calls[1].second, u" ");
        // Two bytes are one UTF-16 unit: the blank without a terminating zero.
        EXPECT_EQ(harness.files.calls[1].bytes, 2);
        EXPECT_EQ(harness.files.calls[2].operation, "close");

        const std::string path = (directory / file).string();
        const auto log = harness.log();
        std::vector<std::string> lines;
        // Level and text are joined so that one comparison covers both. Starting at linesBefore
        // leaves out what was logged before this marker.
        for (std::size_t i = linesBefore; i < log.size(); ++i) lines.push_back(log[i].level + "|" + log[i].text);
        EXPECT_THAT(lines, ElementsAre("DEBUG|qxejixo.writeJobInfo: Enter, fileName=" + file,
                                       "DEBUG|qxejixo.writeJobInfo: writing out (" + std::to_string(path.size()) +
                                           ") " + path,
                                       "DEBUG|qxejixo.writeJobInfo: Exit, status=0x0"));
        // The next pass sets a new copy, so this one has to be freed first.
        freePoolText(harness.request(), open.session.jobDirectory);
    }
}

// The call succeeds and still traces its entry and exit, but the middle trace line with the path
// is missing and the file module is not called.
TEST_F(JobMarker, WithoutAJobDirectoryNothingIsWritten) {
    EXPECT_EQ(write(u"time.end"), 0u);
    EXPECT_TRUE(harness.files.calls.empty());
    EXPECT_THAT(tracesAndErrors(), ElementsAre("qxejixo.writeJobInfo: Enter, fileName=time.end",
                                               "qxejixo.writeJobInfo: Exit, status=0x0"));
}

// The failures follow the steps of the write: buffer, path, open, write. In the second case the
// directory has 2041 units, and the separator and the 8 units of "time.end" bring the path to
// 2050, more than the 2048 units of its buffer.
TEST_F(JobMarker, AMarkerThatCannotBeMadeEndsWithItsMessageAndStatus) {
    const struct {
        const char* what;
        std::string path;  // empty: the job directory
        void (*prepare)(ServiceHarness&);
        StatusCode status;
        std::vector<std::string> errors;  // "{module}": what the file module recorded
        // Stands for the write count as well: a case that gets as far as writing must also close,
        // even though the write failed, and the other three do neither.
        bool closed;
    } cases[] = {
        {"no room for the path", {}, [](ServiceHarness& h) { h.failAllocationsAfter(0); }, qx::kOutOfMemory,
         {"Cannot allocate memory for grid work directory path."}, false},
        {"a path too long for its room", "/" + std::string(2040, 'd'), [](ServiceHarness&) {}, 0x803FC0A1,
         {"Cannot format the grid work directory path name."}, false},
        {"the file does not open", {}, [](ServiceHarness& h) { h.files.failNth("openFile", 1, qx::kFileNoRoom); },
         qx::kFileNoRoom, {"{module}"}, false},
        {"the blank is not written", {}, [](ServiceHarness& h) { h.files.failNth("write", 1, qx::kFileNoRoom); },
         qx::kFileNoRoom, {"{module}"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness local;
        OpenSession session(local);
        const WideText path = local.text(c.path.empty() ? directory.string() : c.path);
        char16_t* copy = nullptr;
        dupWide(local.request().pool, path.text, path.length, &copy);
        session.session.jobDirectory = {copy, path.length};
        // This must come after the directory has been copied: in the first case allocations fail
        // from here on, and the copy itself needs one.
        c.prepare(local);
        const StatusCode status = writeJobInfo(&session.session, u"time.end", 8);

        EXPECT_EQ(status, c.status);
        // Matchers in place of plain strings let the file module's message be checked by a part of
        // its text while the service's own messages are compared in full.
        std::vector<::testing::Matcher<const std::string&>> expected;
        for (const std::string& line : c.errors)
            expected.push_back(line == "{module}"
                                   ? ::testing::Matcher<const std::string&>(HasSubstr("There is no room left"))
                                   : ::testing::Eq(line));
        EXPECT_THAT(local.logTexts("ERROR"), ::testing::ElementsAreArray(expected));
        EXPECT_EQ(local.logTexts().back(), "qxejixo.writeJobInfo: Exit, status=0x" + ServiceHarness::hex(c.status));
        EXPECT_EQ(local.files.count("close"), c.closed ? 1 : 0);
        EXPECT_EQ(local.files.count("write"), c.closed ? 1 : 0);
    }
}

}  // namespace
}  // namespace zeljixo
