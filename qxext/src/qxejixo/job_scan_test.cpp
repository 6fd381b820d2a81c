// The scan of the user's job directories: what each step makes of a job
// directory's markers, the grid merge, and what is passed over or deleted.
#include "qxext/src/qxejixo/job_scan.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "qxext/src/qxejixo/testing/job_tree.h"
#include "qxext/src/qxejixo/testing/service_harness.h"

namespace zeljixo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::JobTree;
using testing::kernelTime;
using testing::LogLine;
using testing::ServiceHarness;

// One step's JobInfo, copied out.
struct ScannedJob {
    std::string dir, name, id, host, submit, start, end, rc;
    double submitTime = 0, startTime = 0, endTime = 0;
    std::int32_t gridState = 0;
    bool stageIn = false, stageOut = false;
};

// The scan refills one JobInfo on every step, so a test that wants to compare several jobs needs
// its own copies. Texts become UTF-8 here to be compared with plain string literals.
ScannedJob snapshot(const JobInfo& info) {
    ScannedJob job;
    job.dir = ServiceHarness::utf8(info.jobDir);
    job.name = ServiceHarness::utf8(info.jobName);
    job.id = ServiceHarness::utf8(info.jobId);
    job.host = ServiceHarness::utf8(info.jobHost);
    job.submit = ServiceHarness::utf8(info.submitText);
    job.start = ServiceHarness::utf8(info.startText);
    job.end = ServiceHarness::utf8(info.endText);
    job.rc = ServiceHarness::utf8(info.jobRC);
    job.submitTime = info.submitTime;
    job.startTime = info.startTime;
    job.endTime = info.endTime;
    job.gridState = info.gridState;
    job.stageIn = info.stageInListSeen;
    job.stageOut = info.stageOutDone;
    return job;
}

using testing::kEndedAt;
using testing::kStartedAt;
using testing::kSubmittedAt;
using testing::kEndedText;
using testing::kStartedText;
using testing::kSubmittedText;

// Holds one scan from start to teardown. Tests lay out directories and set up the fake grid first,
// then call openAndScan(), or open() when they need to look between the steps.
class JobScanTest : public ::testing::Test {
protected:
    // Cleans up only after open() has run, because a test that opens the session itself also
    // releases it. The scan ends before the session is released, since endJobScan still takes the
    // session. The members are still alive while this body runs, so the harness outlasts both
    // calls.
    ~JobScanTest() override {
        if (opened_) {
            endJobScan(&session, &info);
            releaseJobSession(&session, &connect, &spec);
        }
    }

    // Opens the session (connected to the fake grid unless it is told to
    // refuse) and starts the scan.
    StatusCode open() {
        // The status is deliberately not checked: a test may have the grid refuse the connection,
        // and the scan has to start all the same. opened_ is set before openJobList so that
        // teardown also runs when the start of the scan fails.
        getGridInfoFromMetadata(&harness.request(), &session, &connect, &spec);
        opened_ = true;
        return openJobList(&session, &info);
    }

    // Every job the scan yields after open().
    std::vector<ScannedJob> scanAll() {
        // Steps to the end of the listing, so a second call finds nothing more. The user directory
        // text stays readable in info afterwards, and some tests check it there.
        std::vector<ScannedJob> jobs;
        while (getNextJobInfo(&session, &info)) jobs.push_back(snapshot(info));
        return jobs;
    }

    std::vector<ScannedJob> openAndScan() {
        // A failed start is reported with the whole log, yet the scan goes on; getNextJobInfo then
        // has no listing and yields nothing.
        EXPECT_EQ(open(), 0u) << harness.logDump();
        return scanAll();
    }

    // The trailing separator belongs to the text, because JobInfo::userDir ends with one.
    std::string userDirText() const { return harness.userDirectory().string() + "/"; }

    // The harness is declared before the tree, which is built from it; swapping the two would hand
    // the tree an unconstructed harness.
    ServiceHarness harness;
    JobTree tree{harness};
    JobSession session{};
    QxGridConnectInfo connect{};
    QxGridJobSpec spec{};
    JobInfo info{};

private:
    bool opened_ = false;
};

// One job carries every kind of marker. The marker's name gives the text (J7, node7, 3) and the
// marker's time gives the submit, start or end time. The script file matches no marker and must
// change nothing.
TEST_F(JobScanTest, AJobDirectoryTellsItsJobByItsMarkers) {
    const fs::path dir = tree.job("nightly");
    tree.marker(dir, "job.id.J7", kSubmittedAt);
    tree.marker(dir, "host.node7", kStartedAt);
    tree.marker(dir, "time.end.3", kEndedAt);
    tree.marker(dir, "zeljixo.stagein.files", kSubmittedAt);
    tree.marker(dir, "zeljixo.stageout.done", kEndedAt);
    tree.file(dir, "nightly.sh", "echo\n");

    const auto jobs = openAndScan();
    ASSERT_EQ(jobs.size(), 1u);
    const ScannedJob& job = jobs[0];
    EXPECT_EQ(job.dir, dir.filename().string());
    EXPECT_EQ(job.name, "nightly");
    EXPECT_EQ(job.id, "J7");
    EXPECT_EQ(job.host, "node7");
    EXPECT_EQ(job.submit, kSubmittedText);
    EXPECT_EQ(job.start, kStartedText);
    EXPECT_EQ(job.end, kEndedText);
    EXPECT_EQ(job.rc, "3");
    EXPECT_EQ(job.submitTime, kSubmittedAt);
    EXPECT_TRUE(job.stageIn);
    EXPECT_TRUE(job.stageOut);
    EXPECT_EQ(ServiceHarness::utf8(info.userDir), userDirText());
    // The grid does not know J7: asked once, it merges nothing.
    EXPECT_THAT(harness.grid.queried, ElementsAre(u"J7"));
    // State 0 stands for no answer from the grid, so the texts checked above come from the markers
    // alone.
    EXPECT_EQ(job.gridState, 0);
}

TEST_F(JobScanTest, TheListingOrderOfTheFileModuleDecidesTheGridMerge) {
    // The file module lists "." first, then the names in byte order: "host."
    // markers come before "job.id." and are merged before the grid is asked,
    // "time.end." markers come after it and replace the grid's end time.
    const fs::path markers = tree.job("markers");
    // The markers are created in a different order from the one expected in the listing: "h" sorts
    // before "j", and "j" before "t". That shows the result hangs on the listing and not on
    // creation.
    tree.marker(markers, "job.id.J1", kSubmittedAt);
    tree.marker(markers, "host.node1", kStartedAt);
    tree.marker(markers, "time.end.0", kEndedAt);
    // This directory has only the ID marker, so host, start and end can come from nowhere but the
    // grid. It is expected second although "bare" sorts before "markers": the tests rely on
    // tree.job giving names that list in creation order, and index the results that way.
    const fs::path bare = tree.job("bare");
    tree.marker(bare, "job.id.J2", kSubmittedAt);
    // The grid's times differ from all the marker times, so each expected text shows which source
    // won.
    const double gridStart = kernelTime(2026, 12, 18, 8, 1, 0);
    const double gridEnd = kernelTime(2026, 12, 18, 8, 2, 0);
    for (const char16_t* id : {u"J1", u"J2"})
        harness.grid.jobs[id] = {kGridJobFinished, u"grid-node.example.com", kernelTime(2026, 12, 1, 0, 0, 0),
                                 gridStart, gridEnd};

    const auto jobs = openAndScan();
    // Checks the listing order itself first. If the file module listed differently, this would
    // fail and explain the merge results below.
    EXPECT_THAT(harness.files.namesListed(JobTree::text(markers)),
                ElementsAre(u".", u"host.node1", u"job.id.J1", u"time.end.0"));
    ASSERT_EQ(jobs.size(), 2u);
    const ScannedJob& merged = jobs[0];
    EXPECT_EQ(merged.gridState, kGridJobFinished);
    EXPECT_EQ(merged.submit, kSubmittedText) << "the marker's submit time is kept";
    EXPECT_EQ(merged.host, "node1") << "the host marker came first";
    EXPECT_EQ(merged.start, kStartedText);
    EXPECT_EQ(merged.end, kEndedText) << "the end marker came after the merge";
    EXPECT_EQ(merged.rc, "0");
    const ScannedJob& fromGrid = jobs[1];
    EXPECT_EQ(fromGrid.gridState, kGridJobFinished);
    EXPECT_EQ(fromGrid.submit, kSubmittedText);
    EXPECT_EQ(fromGrid.host, "grid-node.example.com");
    EXPECT_EQ(fromGrid.start, "18DEC2026:08:01:00");
    EXPECT_EQ(fromGrid.end, "18DEC2026:08:02:00");
    EXPECT_EQ(fromGrid.rc, "");
    // Two jobs had an ID and were found by the grid, so two status records were handed out and two
    // must be freed.
    EXPECT_EQ(harness.grid.freedStatuses, 2) << "each status record goes back";
}

// The grid holds a running J1 with a host and a start time, but the connection is refused. None of
// that may reach the job, and the grid must not even be asked.
TEST_F(JobScanTest, WithoutAGridConnectionTheMarkersAloneDecide) {
    harness.grid.connectStatus = qx::kGridBadRequest;
    const fs::path dir = tree.job("alone");
    tree.marker(dir, "job.id.J1", kSubmittedAt);
    harness.grid.jobs[u"J1"] = {kGridJobRunning, u"elsewhere", 0, kStartedAt, 0};
    const auto jobs = openAndScan();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].gridState, 0);
    EXPECT_EQ(jobs[0].host, "");
    EXPECT_EQ(jobs[0].start, "");
    EXPECT_THAT(harness.grid.queried, IsEmpty());
}

// Each row puts one entry beside a valid ID marker and states all that may follow from it.
// Matching is by prefix and case-sensitive, and a directory counts as much as a file. "time.end"
// needs no dot to set the end time, but a return code is read only after the dot: "time.endless"
// ends the job with an empty code, "time.end.137" gives 137. "host." sets the start time and
// leaves the host empty.
TEST_F(JobScanTest, AMarkerMatchesByTheTextItBeginsWith) {
    const std::string longCode(70, '7');
    const struct {
        const char* name;
        bool directory;
        const char* id;
        const char* host;
        bool started, ended;
        std::string rc;
        bool stageIn, stageOut;
    } cases[] = {
        {"time.end", false, "J", "", false, true, "", false, false},
        {"time.end.", false, "J", "", false, true, "", false, false},
        {"time.end.137", false, "J", "", false, true, "137", false, false},
        {"time.endless", false, "J", "", false, true, "", false, false},
        {"time.end.5", true, "J", "", false, true, "5", false, false},
        {"host.", false, "J", "", true, false, "", false, false},
        {"host.n1.example.com", false, "J", "n1.example.com", true, false, "", false, false},
        {"zeljixo.stagein.files.old", false, "J", "", false, false, "", true, false},
        {"zeljixo.stageout.done", true, "J", "", false, false, "", false, true},
        {"Zeljixo.stageout.done", false, "J", "", false, false, "", false, false},
        {"time.en", false, "J", "", false, false, "", false, false},
        {"Host.n1", false, "J", "", false, false, "", false, false},
    };
    for (const auto& c : cases) {
        const fs::path dir = tree.job(c.name);
        tree.marker(dir, "job.id.J", kSubmittedAt);
        // A directory entry is dated with the end time whatever its row says. Both directory rows
        // expect no start; a new row for a "host." directory would need kStartedAt here.
        if (c.directory) {
            fs::create_directory(dir / c.name);
            tree.date(dir / c.name, kEndedAt);
        } else {
            // The date follows the row's expectation, so the start and end texts can be checked
            // against fixed constants below.
            tree.marker(dir, c.name, c.started ? kStartedAt : kEndedAt);
        }
    }
    // The 70 digits are more than the return code buffer takes; the first 63 must survive and the
    // rest be dropped without failing the job.
    const fs::path longDir = tree.job("long-code");
    tree.marker(longDir, "job.id.J", kSubmittedAt);
    tree.marker(longDir, "time.end." + longCode, kEndedAt);
    // Neither name is an ID marker: "job.id" lacks the dot that this prefix requires, unlike
    // "time.end", and "JOB.ID.X" differs in case. The directory is still a job, with no ID and no
    // submit time.
    const fs::path idDir = tree.job("ids");
    tree.marker(idDir, "job.id", kSubmittedAt);
    tree.marker(idDir, "JOB.ID.X", kSubmittedAt);

    const auto jobs = openAndScan();
    // The two extra jobs are the long code and the one without an ID. They were created last, so
    // they follow the table's rows at indexes size and size + 1. This has to be an ASSERT, because
    // the indexing below relies on the count.
    ASSERT_EQ(jobs.size(), std::size(cases) + 2);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const ScannedJob& job = jobs[i];
        EXPECT_EQ(job.id, c.id);
        EXPECT_EQ(job.host, c.host);
        EXPECT_EQ(job.start, c.started ? kStartedText : "");
        EXPECT_EQ(job.end, c.ended ? kEndedText : "");
        EXPECT_EQ(job.rc, c.rc);
        EXPECT_EQ(job.stageIn, c.stageIn);
        EXPECT_EQ(job.stageOut, c.stageOut);
    }
    EXPECT_EQ(jobs[std::size(cases)].rc, longCode.substr(0, 63)) << "a return code is cut to 63 units";
    const ScannedJob& noId = jobs[std::size(cases) + 1];
    EXPECT_EQ(noId.id, "");
    EXPECT_EQ(noId.submitTime, 0.0);
    EXPECT_EQ(noId.submit, "");
}

// "host.a" is listed before "host.b". With b later, b replaces a; with a later, b is read second
// but is older, so a stays; with equal times b replaces a. A new marker therefore wins when its
// time is not earlier than the one held, and host and start time change together.
TEST_F(JobScanTest, OfTwoHostMarkersTheLaterWinsAndOfEqualTimesTheOneListedLater) {
    const struct {
        const char* what;
        double a, b;
        const char* host;
        double start;
    } cases[] = {
        {"b later", kStartedAt, kEndedAt, "b", kEndedAt},
        {"a later", kEndedAt, kStartedAt, "a", kEndedAt},
        {"equal times", kStartedAt, kStartedAt, "b", kStartedAt},
    };
    for (const auto& c : cases) {
        const fs::path dir = tree.job(c.what);
        tree.marker(dir, "job.id.J", kSubmittedAt);
        tree.marker(dir, "host.a", c.a);
        tree.marker(dir, "host.b", c.b);
    }
    const auto jobs = openAndScan();
    ASSERT_EQ(jobs.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(jobs[i].host, cases[i].host);
        EXPECT_EQ(jobs[i].startTime, cases[i].start);
    }
}

// The first time given to tree.date is the preferred one, the second the fallback. -1.0 is the
// mark for no birth time and selects the fallback. -2.0 is taken as a real time, and since it is
// not above 0.1 it yields an empty text instead of the fallback's.
TEST_F(JobScanTest, AnEntryTimeIsTheBirthTimeUnlessThereIsNone) {
    const double birth = kernelTime(2026, 12, 17, 23, 59, 59);
    const struct {
        double preferred, fallback;
        const char* text;
    } cases[] = {
        {birth, kSubmittedAt, "17DEC2026:23:59:59"},
        {-1.0, kSubmittedAt, kSubmittedText},
        {-2.0, kSubmittedAt, ""},  // only exactly -1.0 means none
    };
    for (const auto& c : cases) {
        const fs::path dir = tree.job("times");
        tree.file(dir, "job.id.J", " \n");
        tree.date(dir / "job.id.J", c.preferred, c.fallback);
    }
    const auto jobs = openAndScan();
    ASSERT_EQ(jobs.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(jobs[i].submit, cases[i].text) << i;
}

TEST_F(JobScanTest, OnAFileSystemWithoutBirthTimesTheModificationTimeDatesAMarker) {
    harness.files.birthTimesHidden = true;
    const fs::path dir = tree.job("mtime");
    const fs::path marker = tree.file(dir, "job.id.J", " \n");
    // 2021-03-04 05:06:07 UTC, shown in local time.
    const std::time_t when = 1614834367;
    // The first element is the access time and the second the modification time. Both get the same
    // value, so this test does not tell the two apart.
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, marker.c_str(), times, 0), 0);
    // The scan shows local time, so the expected text is built from the machine's own zone; a
    // fixed text would hold in one zone only.
    std::tm local{};
    ::localtime_r(&when, &local);
    // The month names are spelled out because strftime's depend on the C locale and are not in
    // capitals.
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    char expected[32];
    // tm_mon counts from 0 and tm_year from 1900, so March 2021 is stored as 2 and 121. In UTC the
    // result is "04MAR2021:05:06:07", 18 characters, which fits the buffer with room to spare.
    std::snprintf(expected, sizeof expected, "%02d%s%04d:%02d:%02d:%02d", local.tm_mday, months[local.tm_mon],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    const auto jobs = openAndScan();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].submit, expected);
}

// The limit is exclusive: 0.1 has no text, 0.125 has one. The latter reads 01JAN1960:00:00:00
// because kernel times count seconds from the start of 1960 and the fraction is dropped.
TEST_F(JobScanTest, ATimeOfATenthOfASecondOrLessHasNoText) {
    const struct {
        double time;
        const char* text;
    } cases[] = {{0.1, ""}, {0.0, ""}, {0.125, "01JAN1960:00:00:00"}, {kSubmittedAt, kSubmittedText}};
    for (const auto& c : cases) {
        const fs::path dir = tree.job("tenth");
        tree.marker(dir, "job.id.J", c.time);
        tree.marker(dir, "host.h", c.time);
    }
    const auto jobs = openAndScan();
    ASSERT_EQ(jobs.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].time);
        // Only the text is suppressed; the number is kept as read.
        EXPECT_EQ(jobs[i].submitTime, cases[i].time);
        EXPECT_EQ(jobs[i].submit, cases[i].text);
        EXPECT_EQ(jobs[i].start, cases[i].text);
        // The host is taken even from a marker dated 0.0. That fits the rule for equal times: a
        // marker no earlier than the time held, which starts at zero, is accepted.
        EXPECT_EQ(jobs[i].host, "h");
    }
}

TEST_F(JobScanTest, OnlyDirectoriesNamedLikeJobsAreJobsAndEveryEntryIsLogged) {
    tree.directory("ZELJIXO");
    // The marker keeps this directory from being empty, since an empty one would not be yielded as
    // a job. The directories below get one too, so that only their names can rule them out.
    tree.marker(harness.userDirectory() / "ZELJIXO", "job.id.J", kSubmittedAt);
    // The name is that of a job directory, but the entry is a plain file and so must not be
    // yielded.
    tree.file(harness.userDirectory(), "ZELJIXO-2026-12-18_09.30.15.100_file", "x");
    for (const char* name : {"zeljixo-2026-12-18_09.30.15.100_lower", "ZELJIX", "other"}) {
        tree.directory(name);
        tree.marker(harness.userDirectory() / name, "job.id.X", kSubmittedAt);
    }
    const auto jobs = openAndScan();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].dir, "ZELJIXO");
    EXPECT_EQ(jobs[0].name, "") << "a name no longer than the stamp has no job name";
    // Every entry is logged as it is read, in the listing's byte order; the
    // user directory's own entry comes first and is not examined.
    std::vector<std::string> members;
    // The prefix picks out the lines for entries of the user directory. Capitals sort before small
    // letters, and "ZELJIX" before the longer names it begins.
    for (const std::string& line : harness.logTexts("DEBUG"))
        if (line.starts_with("qxejixo.dispJobInfo: Member")) members.push_back(line);
    EXPECT_THAT(members, ElementsAre("qxejixo.dispJobInfo: Member \"ZELJIX\" found.",
                                     "qxejixo.dispJobInfo: Member \"ZELJIXO\" found.",
                                     "qxejixo.dispJobInfo: Member \"ZELJIXO-2026-12-18_09.30.15.100_file\" found.",
                                     "qxejixo.dispJobInfo: Member \"other\" found.",
                                     "qxejixo.dispJobInfo: Member \"zeljixo-2026-12-18_09.30.15.100_lower\" found."));
}

TEST_F(JobScanTest, AJobDirectoryWithoutMarkersIsAJobWithNothingKnown) {
    const fs::path dir = tree.job("bare");
    // A plain file is enough to make the directory non-empty. Without it the directory would be
    // treated as an empty one and not yielded.
    tree.file(dir, "bare.sh", "true\n");
    const auto jobs = openAndScan();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, "bare");
    for (const std::string* text : {&jobs[0].id, &jobs[0].host, &jobs[0].submit, &jobs[0].start, &jobs[0].end,
                                    &jobs[0].rc})
        EXPECT_EQ(*text, "");
    EXPECT_EQ(jobs[0].submitTime + jobs[0].startTime + jobs[0].endTime, 0.0);
}

// The age is measured against the harness clock, so the limit can be tested exactly: 60.0 seconds
// is old enough, 59.5 is not. A directory dated five seconds ahead has a negative age and stays.
// Those that stay are not yielded as jobs either.
TEST_F(JobScanTest, AnEmptyJobDirectoryIsDeletedOnlyOnceItHasStayedEmptyForAMinute) {
    const double now = testing::kernelTimeOf(harness.now);
    const struct {
        const char* name;
        double age;
        bool deleted;
    } cases[] = {
        {"old", 3600.0, true},
        {"minute", 60.0, true},
        {"fresh", 59.5, false},
        {"future", -5.0, false},
    };
    std::vector<fs::path> dirs;
    for (const auto& c : cases) {
        dirs.push_back(tree.job(c.name));
        tree.date(dirs.back(), now - c.age);
    }
    // Created after the empty directories so that it is listed after them; the first step then has
    // to pass all four before it returns.
    const fs::path job = tree.job("real");
    tree.marker(job, "job.id.J", kSubmittedAt);
    ASSERT_EQ(open(), 0u);

    // One step deletes every empty one before it yields the next job.
    ASSERT_TRUE(getNextJobInfo(&session, &info));
    EXPECT_EQ(snapshot(info).name, "real");
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(fs::exists(dirs[i]), !cases[i].deleted) << cases[i].name;
    // Two lines for the two directories deleted, "old" and "minute"; those kept are not announced.
    EXPECT_THAT(harness.logTexts("INFO"),
                ElementsAre("The empty directory will be deleted.", "The empty directory will be deleted."));
    EXPECT_FALSE(getNextJobInfo(&session, &info));
}

// The ages, in order, are 90 and 59 seconds across a new year, 70 and 59 across the leap day of
// 2028, and 59.9 and 60.1 where the milliseconds decide. For the last pair, 12:01:00.500 less
// 12:00:00.6 is 59.9 and 12:01:00.700 less the same is 60.1. Subtracting field by field without
// carrying over days, months and years would fail here.
TEST(JobScanClock, TheAgeOfAnEmptyDirectoryCountsAcrossDaysMonthsAndYears) {
    const struct {
        QxDateTimeRecord now;
        double dated;  // the directory's entry time
        bool deleted;
    } cases[] = {
        {{2027, 1, 5, 1, 0, 0, 30, 0}, kernelTime(2026, 12, 31, 23, 59, 0), true},
        {{2027, 1, 5, 1, 0, 0, 30, 0}, kernelTime(2026, 12, 31, 23, 59, 31), false},
        {{2028, 3, 3, 1, 0, 0, 10, 0}, kernelTime(2028, 2, 29, 23, 59, 0), true},
        {{2028, 3, 3, 1, 0, 0, 10, 0}, kernelTime(2028, 2, 29, 23, 59, 11), false},
        {{2026, 7, 3, 31, 12, 1, 0, 500}, kernelTime(2026, 7, 31, 12, 0, 0.6), false},
        {{2026, 7, 3, 31, 12, 1, 0, 700}, kernelTime(2026, 7, 31, 12, 0, 0.6), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.now.year << "-" << c.now.month << "-" << c.now.day << " "
                                          << c.now.hour << ":" << c.now.minute << ":" << c.now.second << "."
                                          << c.now.millisecond);
        // Each row gets a new harness, with its own clock and directory tree, so an empty
        // directory kept by one row cannot show up in the next.
        ServiceHarness harness;
        harness.now = c.now;
        JobTree tree(harness);
        const fs::path empty = tree.job("empty");
        tree.date(empty, c.dated);
        JobSession session{};
        QxGridConnectInfo connect{};
        QxGridJobSpec spec{};
        getGridInfoFromMetadata(&harness.request(), &session, &connect, &spec);
        JobInfo info{};
        ASSERT_EQ(openJobList(&session, &info), 0u);
        // No job is yielded whether the directory is deleted or kept; the difference shows only on
        // disk.
        EXPECT_FALSE(getNextJobInfo(&session, &info));
        EXPECT_EQ(fs::exists(empty), !c.deleted);
        endJobScan(&session, &info);
        releaseJobSession(&session, &connect, &spec);
    }
}

TEST_F(JobScanTest, AJobDirectoryThatCannotBeListedIsPassedOverAndKept) {
    const fs::path broken = tree.job("broken");
    tree.marker(broken, "job.id.J1", kSubmittedAt);
    const fs::path good = tree.job("good");
    tree.marker(good, "job.id.J2", kSubmittedAt);
    const std::u16string brokenPath = JobTree::text(broken);
    // Fails the listing of this one path and lets every other file call through. A listing that
    // fails must not be mistaken for an empty directory, which could lead to its deletion.
    harness.files.fault = [&](const testing::FileCall& call) -> StatusCode {
        return call.operation == "openDirectory" && call.path == brokenPath ? qx::kFileNotPermitted : 0;
    };
    const auto jobs = openAndScan();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].id, "J2");
    EXPECT_TRUE(fs::exists(broken / "job.id.J1"));
    // What the module recorded is written out; the scan adds nothing of its own.
    EXPECT_THAT(harness.logTexts("ERROR"), ElementsAre(HasSubstr(broken.string())));
}

TEST_F(JobScanTest, AJobDirectoryPathThatCannotBeFormedIsNeitherOpenedNorDeleted) {
    // A work directory so deep that the user directory just fits and no job
    // directory path does.
    fs::path deep = harness.work();
    while (deep.string().size() + 201 < 1900) deep /= std::string(200, 'd');
    // The loop adds 201 characters a time, a separator and 200 letters, while the path stays below
    // 1900. This last part fills it to exactly 1900 and is at most 200 letters long, within the
    // usual limit of 255 for one name.
    deep /= std::string(1900 - deep.string().size() - 1, 'e');
    fs::create_directories(deep);
    // Must come before open(), because openJobList forms the user directory from the request's
    // GRIDWORK.
    harness.request().gridWork = harness.text(deep.string());
    const fs::path userDir = deep / "tester";
    // The stamp part has 32 characters and the job name 200. With the user directory's 1908,
    // separator included, the job path comes to 2140 characters.
    const std::string name = "ZELJIXO-2026-12-18_09.30.15.100_" + std::string(200, 'n');
    fs::create_directories(userDir / name);
    tree.date(userDir / name, 0.5);  // empty and old: only an unformed path keeps it

    const auto jobs = openAndScan();
    EXPECT_THAT(jobs, IsEmpty());
    EXPECT_TRUE(fs::exists(userDir / name));
    EXPECT_THAT(harness.logTexts("ERROR"), ElementsAre("Cannot format the grid work directory path name."));
    EXPECT_EQ(harness.files.count("openDirectory"), 1) << "only the user directory is listed";
    EXPECT_EQ(harness.files.count("deletePath"), 0);
}

// Each row changes the setting after the session is open, so the outcome belongs to openJobList
// alone. A null gridWork leaves the harness's own directory in place.
TEST(JobScanOpen, FailuresEndTheStartOfTheScanWithTheirMessages) {
    const struct {
        const char* what;
        const char* gridWork;  // "" for empty, "-" for a missing directory
        bool userDirectory;
        bool listingFails;
        StatusCode status;
        std::vector<std::string> levels;
        std::vector<std::string> texts;  // a text, or a part of it after '~'
    } cases[] = {
        {"empty GRIDWORK", "", false, false, 0x82FFD81B, {"ERROR"},
         {"The GRIDWORK shared filesystem location is not specified or specifies an invalid location."}},
        {"missing GRIDWORK", "-", false, false, 0x82FFD81B, {"ERROR", "ERROR"},
         {"The directory does not exist.", "The GRIDWORK shared filesystem location is not specified or specifies an invalid location."}},
        {"no user directory", nullptr, false, false, qx::kFileNotFound, {"INFO"}, {"~No grid jobs exist in \""}},
        {"user directory unreadable", nullptr, true, true, qx::kFileNotPermitted, {"ERROR"}, {"~tester"}},
        {"empty user directory", nullptr, true, false, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness harness;
        JobSession session{};
        QxGridConnectInfo connect{};
        QxGridJobSpec spec{};
        ASSERT_EQ(getGridInfoFromMetadata(&harness.request(), &session, &connect, &spec), 0u);
        // Lines logged while the session was opened are not part of the expectation, so the
        // comparison starts from here.
        const std::size_t before = harness.log().size();
        if (c.gridWork != nullptr)
            harness.request().gridWork =
                harness.text(std::string(c.gridWork) == "-" ? (harness.work() / "absent").string() : "");
        if (c.userDirectory) fs::create_directories(harness.userDirectory());
        // The first directory the scan lists is the user directory, so failing the first call hits
        // that one.
        if (c.listingFails) harness.files.failNth("openDirectory", 1, qx::kFileNotPermitted);
        JobInfo info{};
        EXPECT_EQ(openJobList(&session, &info), c.status);
        const auto log = harness.log();
        std::vector<std::string> levels, texts;
        for (std::size_t i = before; i < log.size(); ++i) {
            levels.push_back(log[i].level);
            texts.push_back(log[i].text);
        }
        EXPECT_EQ(levels, c.levels) << harness.logDump();
        // The number of lines has been checked through the levels, but that check does not stop
        // the test, so the loop is bounded by both lists.
        for (std::size_t i = 0; i < c.texts.size() && i < texts.size(); ++i) {
            if (c.texts[i].starts_with("~")) {
                EXPECT_THAT(texts[i], HasSubstr(c.texts[i].substr(1)));
            } else {
                EXPECT_EQ(texts[i], c.texts[i]);
            }
        }
        // Holds for the last row too: an empty user directory gives status 0 and still no listing.
        // The step must therefore cope with a null listing, and the end with a scan that got only
        // part of the way.
        EXPECT_EQ(info.userListing, nullptr);
        EXPECT_FALSE(getNextJobInfo(&session, &info));
        endJobScan(&session, &info);
        releaseJobSession(&session, &connect, &spec);
    }
}

TEST(JobScanOpen, NoUserDirectoryIsReportedWithItsPath) {
    ServiceHarness harness;
    JobSession session{};
    QxGridConnectInfo connect{};
    QxGridJobSpec spec{};
    getGridInfoFromMetadata(&harness.request(), &session, &connect, &spec);
    JobInfo info{};
    EXPECT_EQ(openJobList(&session, &info), qx::kFileNotFound);
    // Looks at the last line because earlier ones may stem from opening the session. The path is
    // the scan's own text, with its trailing separator.
    EXPECT_EQ(harness.logTexts("INFO").back(),
              "No grid jobs exist in \"" + harness.userDirectory().string() + "/\".");
    endJobScan(&session, &info);
    releaseJobSession(&session, &connect, &spec);
}

// In the long name the "@" is at index 270, beyond the cut, so 255 letters remain and not 270. A
// name that begins with "@" leaves nothing, and the path then ends in two separators.
TEST(JobScanOpen, TheUserDirectoryIsNamedByTheUserNameCutAt255UnitsAndBeforeItsFirstAt) {
    std::u16string longName(300, u'u');
    longName[270] = u'@';
    const struct {
        std::u16string user;
        std::string directory;
    } cases[] = {
        {u"alice@example.com", "alice"},
        {u"@example.com", ""},
        {u"bob", "bob"},
        {longName, std::string(255, 'u')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        ServiceHarness harness;
        harness.userName = c.user;
        JobSession session{};
        QxGridConnectInfo connect{};
        QxGridJobSpec spec{};
        getGridInfoFromMetadata(&harness.request(), &session, &connect, &spec);
        JobInfo info{};
        // The status does not matter here: no user directory exists, but its path has been formed
        // by the time that is found out.
        openJobList(&session, &info);
        EXPECT_EQ(ServiceHarness::utf8(info.userDir), harness.work().string() + "/" + c.directory + "/");
        endJobScan(&session, &info);
        releaseJobSession(&session, &connect, &spec);
    }
}

TEST_F(JobScanTest, TheTextBuffersAreAllocatedOncePerScanAndAllGoBack) {
    for (const char* name : {"a", "b", "c"}) tree.marker(tree.job(name), "job.id.J", kSubmittedAt);
    // Opened by hand and not through open(), so that the counts below start after the session's
    // own allocations. opened_ stays false, and the test has to release everything itself.
    getGridInfoFromMetadata(&harness.request(), &session, &connect, &spec);
    const int allocated = harness.allocationCount();
    const int released = harness.releaseCount();
    ASSERT_EQ(openJobList(&session, &info), 0u);
    // One for each of the ten WideText members of JobInfo; a new text member changes this number
    // here and below.
    EXPECT_EQ(harness.allocationCount() - allocated, 10);
    EXPECT_EQ(scanAll().size(), 3u);
    EXPECT_EQ(harness.allocationCount() - allocated, 10) << "the steps allocate nothing";
    endJobScan(&session, &info);
    EXPECT_EQ(harness.releaseCount() - released, 10);
    EXPECT_EQ(info.userListing, nullptr);
    EXPECT_EQ(info.dateTimeFormatter, nullptr);
    releaseJobSession(&session, &connect, &spec);
}

TEST(JobScanOpen, AFailedAllocationEndsTheStartSilentlyAndTheEndFreesWhatWasMade) {
    ServiceHarness harness;
    JobSession session{};
    QxGridConnectInfo connect{};
    QxGridJobSpec spec{};
    getGridInfoFromMetadata(&harness.request(), &session, &connect, &spec);
    const std::size_t lines = harness.log().size();
    const int released = harness.releaseCount();
    // Four buffers succeed and the fifth fails, which leaves the JobInfo half filled. endJobScan
    // must then free just those four.
    harness.failAllocationsAfter(4);
    JobInfo info{};
    EXPECT_EQ(openJobList(&session, &info), qx::kOutOfMemory);
    EXPECT_EQ(harness.log().size(), lines);
    endJobScan(&session, &info);
    EXPECT_EQ(harness.releaseCount() - released, 4);
    releaseJobSession(&session, &connect, &spec);
}

// A link to a directory elsewhere (another user's, say) is no job directory
// of this user: its markers are not read and nothing behind it is deleted.
TEST_F(JobScanTest, AJobDirectoryThatIsALinkIsNeitherScannedNorDeleted) {
    const fs::path elsewhere = harness.scratch() / "elsewhere";
    fs::create_directories(elsewhere / "full");
    fs::create_directories(elsewhere / "empty");
    tree.marker(elsewhere / "full", "job.id.X", kSubmittedAt);
    // The links are made directly and not through the tree, so their parent directory has to exist
    // first.
    fs::create_directories(harness.userDirectory());
    const fs::path full = harness.userDirectory() / "ZELJIXO-2026-12-18_09.30.15.100_full";
    const fs::path empty = harness.userDirectory() / "ZELJIXO-2026-12-18_09.30.15.101_empty";
    fs::create_directory_symlink(elsewhere / "full", full);
    fs::create_directory_symlink(elsewhere / "empty", empty);
    // An old date removes age as a reason for keeping it; being a link must be what protects it.
    tree.date(empty, 0.5);

    ASSERT_EQ(open(), 0u);
    if (testing::listingFollowsLinks(session, harness.userDirectory()))
        GTEST_SKIP() << "the file module still lists a link to a directory as a directory";
    // Counted after the start of the scan and after the check above, so any listing that follows
    // would have to come from the steps.
    const int listings = harness.files.count("openDirectory");
    EXPECT_THAT(scanAll(), IsEmpty());
    EXPECT_TRUE(fs::is_symlink(full));
    EXPECT_TRUE(fs::is_symlink(empty));
    EXPECT_TRUE(fs::exists(elsewhere / "empty"));
    EXPECT_EQ(harness.files.count("openDirectory"), listings) << "nothing behind the links is listed";
    EXPECT_EQ(harness.files.count("deletePath"), 0);
}

}  // namespace
}  // namespace zeljixo
