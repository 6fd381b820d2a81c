// The results action's collection: which jobs move to the results
// directory, what the copy loses and gains, the status word, and that a
// failure never costs a job its files.
#include "qxext/src/qxejixo/job_collect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "qxext/src/qxejixo/grid_service.h"
#include "qxext/src/qxejixo/service_log.h"
#include "qxext/src/qxejixo/testing/job_tree.h"
#include "qxext/src/qxejixo/testing/service_harness.h"

namespace zeljixo {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::JobTree;
using testing::ServiceHarness;

using testing::kEndedAt;
using testing::kStartedAt;
using testing::kSubmittedAt;
// The three marker times as the log and job.info print them; they belong to kSubmittedAt,
// kStartedAt and kEndedAt.
const std::string kS = testing::kSubmittedText;
const std::string kT = testing::kStartedText;
const std::string kE = testing::kEndedText;

// The lines come without their newlines, and a newline at the end adds no empty line. A file that
// cannot be opened gives an empty list, so a missing job.info fails the comparison of its lines.
std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The process's current directory for as long as it lives.
class CurrentDirectory {
public:
    // The initialiser runs before the body, so previous_ holds the old directory before the
    // process moves to the new one.
    explicit CurrentDirectory(const fs::path& directory) : previous_(fs::current_path()) {
        fs::current_path(directory);
    }
    ~CurrentDirectory() { fs::current_path(previous_); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    fs::path previous_;
};

// The fixture has one harness, with the results directory made and named in the request. A test
// lays out jobs through tree, runs the action through results, and then looks at the disk, at the
// log lines of that run and at the calls the file module received. Tests that inject a failure per
// row build a fresh harness for each row, because the calls and the log would otherwise add up.
class JobCollectTest : public ::testing::Test {
protected:
    JobCollectTest() {
        fs::create_directories(out);
        harness.request().gridResultsDir = harness.text(out.string());
    }

    // A job that ran on node1 and ended with that return code ("" for a
    // "time.end" marker), with a program, its log and a directory of data.
    fs::path finished(std::string_view name, std::string_view id, std::string_view rc = "0") {
        const fs::path dir = tree.job(name);
        // The times travel in the markers' file dates, not in their contents: the date of job.id
        // becomes the submit time, that of host the start and that of time.end the end.
        tree.marker(dir, "job.id." + std::string(id), kSubmittedAt);
        tree.marker(dir, "host.node1", kStartedAt);
        // "0" gives "time.end.0"; the empty code gives "time.end" without a trailing dot, from
        // which no return code can be read.
        tree.marker(dir, rc.empty() ? "time.end" : "time.end." + std::string(rc), kEndedAt);
        tree.file(dir, std::string(name) + ".sh", "echo hi\n");
        tree.file(dir, std::string(name) + ".log", "hi\n");
        // With a subdirectory in the job, the copy and the deletion have to work on a tree and not
        // just on the files at its top.
        fs::create_directory(dir / "data");
        tree.file(dir / "data", "x", "1\n");
        return dir;
    }

    // Notes the log's length before the action starts, so that lines later returns what this run
    // wrote and not what came before it. The value returned is the action's status word.
    StatusCode results(std::string_view selector) {
        harness.request().jobSelector = harness.text(selector);
        mark_ = harness.log().size();
        return getJobResults(&harness.request());
    }
    std::vector<std::string> lines(std::string_view level) const { return harness.logTextsFrom(mark_, level); }
    std::vector<testing::LogLine> logged() const { return harness.logFrom(mark_); }

    // The spy's calls from the copy on, as "operation path", paths relative
    // to the scratch directory.
    std::vector<std::string> callsFromTheCopy() const {
        std::vector<std::string> calls;
        const std::string scratch = harness.scratch().string() + "/";
        bool copying = false;
        for (const testing::FileCall& call : harness.files.calls) {
            // Once the first copyPath has been seen this stays true: the calls of the scan before
            // it drop out, and those after it keep their order.
            copying = copying || call.operation == "copyPath";
            // The records of job.info are their own test's.
            if (!copying || call.operation == "write" || call.operation == "close") continue;
            std::string path = ServiceHarness::utf8(call.path);
            if (path.starts_with(scratch)) path.erase(0, scratch.size());
            // The suffix marks the calls made while the call context's option word was set.
            // Collection::run sets it just around copyPath, so a suffix on any later call means
            // that it was not put back to 0.
            calls.push_back(call.operation + " " + path + (call.option != 0 ? " [option 1]" : ""));
        }
        return calls;
    }

    // The order of declaration matters: tree and out are made from harness, so it has to come
    // first. All three exist before the constructor's body creates out.
    ServiceHarness harness;
    JobTree tree{harness};
    fs::path out = harness.scratch() / "out";

private:
    // The log's length when the latest results call began. It is 0 until then, which makes lines
    // cover the whole log.
    std::size_t mark_ = 0;
};

TEST_F(JobCollectTest, AnEndedJobMovesToTheResultsDirectoryWithItsInformationInPlaceOfItsMarkers) {
    const fs::path dir = finished("nightly", "J1");
    const std::string name = dir.filename().string();
    EXPECT_EQ(results("J1"), 0u);

    EXPECT_FALSE(fs::exists(dir));
    const fs::path copy = out / name;
    // The listing is one level deep: directories end in a slash, files come as name=content. The
    // text of job.info is compared line by line further down.
    EXPECT_THAT(JobTree::contents(copy), ElementsAre("data/", ::testing::StartsWith("job.info="), "nightly.log=hi\n",
                                                     "nightly.sh=echo hi\n"));
    EXPECT_EQ(JobTree::contents(copy / "data"), std::vector<std::string>{"x=1\n"});
    EXPECT_THAT(linesOf(copy / "job.info"),
                ElementsAre("Time job submitted:     " + kS, "Time job started:       " + kT,
                            "Time job completed:     " + kE, "Name of execution host: node1",
                            "Job ID:                 J1", "Return code:            0"));
    EXPECT_THAT(lines("INFO"),
                ElementsAre("  J1 (nightly) is Finished:  Submitted: " + kS + ", Started: " + kT +
                                " on Host node1, Ended: " + kE + ", RC:0",
                            "    Moved job information to \"" + copy.string() + "\"", " "));
    // The copy alone runs with the option word set; the job directory goes
    // only after it, and then the copy loses its markers in their order.
    const std::string job = "work/tester/" + name;
    const std::string copied = "out/" + name;
    // The return code is known, so time.end.0 is deleted without a look first, while plain
    // time.end is checked, not found and left alone. The host's marker is checked under its full
    // name and found at once. job.info is checked before it is opened, and nothing has to be
    // removed.
    EXPECT_THAT(callsFromTheCopy(),
                ElementsAre("copyPath " + job + " [option 1]", "deletePath " + job, "deletePath " + copied + "/time.end.0",
                            "checkExists " + copied + "/time.end", "checkExists " + copied + "/host.node1", "deletePath " + copied + "/host.node1",
                            "deletePath " + copied + "/job.id.J1", "checkExists " + copied + "/job.info",
                            "openFile " + copied + "/job.info"));
    EXPECT_EQ(harness.logTexts("DEBUG").back(), "qxejixo.getJobResults: Exit, status=0x0");
    // Nothing failed on the way, not even quietly.
    flushMessages(harness.request());
    EXPECT_THAT(lines("ERROR"), IsEmpty());
}

// The '#' stands for the job directory's name. "out//" loses one slash and keeps the other, so its
// destination reads "out//" and the name. "out\\" ends in a backslash, which is not the separator
// here: it stays, and a slash is put after it.
TEST_F(JobCollectTest, TheResultsDirectoryLosesOneTrailingSeparatorAndOnlyThat) {
    const struct {
        const char* given;  // below the scratch directory; null: not given
        std::string destination;
    } cases[] = {
        {"out", "out/#"}, {"out/", "out/#"}, {"out//", "out//#"}, {"out\\", "out\\/#"}, {nullptr, "./#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given ? c.given : "not given");
        ServiceHarness local;
        JobTree localTree(local);
        const fs::path dir = localTree.job("one");
        localTree.marker(dir, "job.id.J1", kSubmittedAt);
        localTree.marker(dir, "time.end.0", kEndedAt);
        const fs::path results = local.scratch() / "results";
        fs::create_directories(results / "out");
        // A backslash is an ordinary character in a file name here, so this is a second directory
        // beside out, and the row with the backslash must land in it.
        fs::create_directories(results / "out\\");
        // Without a results directory the destination is "./" and the name, which the system
        // resolves against the process's current directory. Being declared after local, this
        // object is destroyed first, so the process is back in its old directory before the
        // harness goes.
        std::optional<CurrentDirectory> inResults;
        if (c.given) {
            local.request().gridResultsDir = local.text((results / c.given).string());
        } else {
            inResults.emplace(results);
        }
        local.request().jobSelector = local.text("ALL");
        EXPECT_EQ(getJobResults(&local.request()), 0u) << local.logDump();
        std::string destination = c.destination;
        destination.replace(destination.find('#'), 1, dir.filename().string());
        // A given directory appears in the message with its full path; without one the message
        // keeps the relative "./" form.
        if (c.given) destination = results.string() + "/" + destination;
        EXPECT_THAT(local.logTexts("INFO"), Contains("    Moved job information to \"" + destination + "\""));
        // Dropping the last character removes the '#', which leaves the directory part, "out//"
        // for instance; the repeated slash leads to the same directory as "out".
        EXPECT_TRUE(fs::exists(results / c.destination.substr(0, c.destination.size() - 1) / dir.filename() /
                               "job.info"));
    }
}

// One run over all the rows, so each decision is also made beside the others. A job without an ID
// is invalid and is collected; one without an end time is left; an ended one is collected unless
// it has a stage-in list and no zeljixo.stageout.done, which calls for the retrieval job.
TEST_F(JobCollectTest, WhatIsCollectedDependsOnTheEndAndTheStagingFiles) {
    const struct {
        const char* name;
        bool id, ended, stageIn, stageOut;
        std::int32_t gridState;  // 0: the grid does not know the job
        // The end time decides, not the grid's state: grid-finished has a finished state but 0
        // here and no end marker, so it is left, while grid-failed has a time here and is
        // collected without any marker of its end.
        double gridEnd;
        const char* outcome;  // "collected", "retrieved" or "left"
    } cases[] = {
        {"invalid", false, false, false, false, 0, 0, "collected"},
        {"ended", true, true, false, false, 0, 0, "collected"},
        {"staged-back", true, true, true, true, 0, 0, "collected"},
        {"staged-out", true, true, true, false, 0, 0, "retrieved"},
        {"running", true, false, false, false, 0, 0, "left"},
        {"grid-finished", true, false, false, false, kGridJobFinished, 0, "left"},
        {"grid-failed", true, false, false, false, kGridJobFailed, kEndedAt, "collected"},
        {"grid-running-ended", true, true, false, false, kGridJobRunning, 0, "collected"},
    };
    std::vector<fs::path> dirs;
    int number = 0;
    for (const auto& c : cases) {
        const fs::path dir = tree.job(c.name);
        dirs.push_back(dir);
        // The number rises with each row, whether or not the row gets an ID marker. The invalid
        // job uses up J1, and staged-out, the fourth row, has J4, the ID that the log line at the
        // end expects.
        const std::string id = "J" + std::to_string(++number);
        if (c.id) tree.marker(dir, "job.id." + id, kSubmittedAt);
        if (c.ended) tree.marker(dir, "time.end.0", kEndedAt);
        if (c.stageIn) tree.marker(dir, "zeljixo.stagein.files", kSubmittedAt);
        if (c.stageOut) tree.marker(dir, "zeljixo.stageout.done", kEndedAt);
        tree.file(dir, "output", "data\n");
        if (c.gridState != 0)
            harness.grid.jobs[std::u16string(id.begin(), id.end())] = {c.gridState, u"node1", 0, kStartedAt, c.gridEnd};
    }
    // These two serve the one row that is retrieved: scp is the stage command, and R1 is the ID
    // that the grid gives the retrieval job.
    harness.request().gridStageCmd = harness.text("scp");
    harness.grid.nextIds = {u"R1"};
    EXPECT_EQ(results("ALL"), 0u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string outcome = c.outcome;
        const fs::path copy = out / dirs[i].filename();
        // Checked together with the copy, this shows that a job is in one place exactly: a
        // collected one in the results directory, a left or retrieved one still in the work
        // directory.
        EXPECT_EQ(fs::exists(dirs[i]), outcome != "collected");
        EXPECT_EQ(fs::exists(copy), outcome == "collected");
        if (outcome == "collected") {
            EXPECT_EQ(JobTree::contents(copy).size(), 2u) << "the output and job.info: " << ::testing::PrintToString(JobTree::contents(copy));
        } else {
            EXPECT_THAT(JobTree::contents(dirs[i]), Contains("output=data\n"));
        }
    }
    // Only staged-out may reach the grid. A second submission would mean that a job which is left
    // or already collected was sent for retrieval too.
    ASSERT_EQ(harness.grid.submitted.size(), 1u);
    EXPECT_EQ(harness.grid.submitted[0].jobName, u"ZELJIXO-Get-Files");
    EXPECT_THAT(lines("INFO"),
                Contains("    Starting grid job R1 to retrieve results for grid job \"staged-out\" (ID J4)"));
}

// Without a job.id marker the scan reports the job as invalid, and it is collected although it has
// no end time. The first five records are written even when their values are empty; the return
// code's record needs a value, so there are five lines and not six.
TEST_F(JobCollectTest, AnInvalidJobIsCollectedWithTheLabelsAloneInItsInformation) {
    const fs::path dir = tree.job("invalid");
    tree.file(dir, "invalid.sh", "true\n");
    EXPECT_EQ(results("ALL"), 0u);
    const fs::path copy = out / dir.filename();
    EXPECT_THAT(linesOf(copy / "job.info"),
                ElementsAre("Time job submitted:     ", "Time job started:       ", "Time job completed:     ",
                            "Name of execution host: ", "Job ID:                 "));
    // The ID is empty, and the name would then be "job.id." with nothing after it. deleteMarkers
    // skips an empty ID, so no call may carry that name.
    for (const std::string& call : callsFromTheCopy()) EXPECT_THAT(call, Not(HasSubstr("/job.id.")));
    EXPECT_THAT(lines("ERROR"), ElementsAre("  Job information in directory " + dir.string() + " is invalid."));
}

TEST_F(JobCollectTest, AKilledJobLosesBothOfItsEndMarkers) {
    // The kill's marker beside the runner's, which the scan takes the return code from.
    const fs::path both = finished("both", "J1", "3");
    tree.marker(both, "time.end", kStartedAt);
    // With no return code there is just "time.end", which deleteMarkers removes without checking
    // for it first, unlike the "time.end" that stands beside a coded marker.
    const fs::path killed = finished("killed", "J2", "");
    EXPECT_EQ(results("ALL"), 0u);
    for (const std::string& entry : JobTree::contents(out / both.filename())) {
        EXPECT_FALSE(entry.starts_with("time.end")) << entry;
    }
    // The code comes from "time.end.3"; the plain marker beside it must not hide it.
    EXPECT_THAT(linesOf(out / both.filename() / "job.info").back(), "Return code:            3");
    EXPECT_THAT(JobTree::contents(out / killed.filename()), Not(Contains("time.end= \n")));
    EXPECT_EQ(linesOf(out / killed.filename() / "job.info").size(), 5u) << "no return code record";
}

// The job information of one job handed to the collection directly, so
// that the host can be one the scan would not make of these markers.
class HostMarkerTest : public JobCollectTest {
protected:
    // Calls the collection without the scan, with a JobInfo filled by hand. The session still has
    // to come from getGridInfoFromMetadata, because Collection takes the file module and its call
    // context from it, and it is released at the end together with the connection and the job
    // specification.
    void collect(const fs::path& dir, const std::u16string& host) {
        JobSession session{};
        QxGridConnectInfo connect{};
        QxGridJobSpec spec{};
        getGridInfoFromMetadata(&harness.request(), &session, &connect, &spec);
        // The two strings own the characters that info points to, so they have to live until
        // collectJobResults has returned.
        const std::u16string path = JobTree::text(dir), name = JobTree::text(dir.filename());
        JobInfo info{};
        info.jobDirPath = {path.data(), static_cast<std::int64_t>(path.size())};
        info.jobDir = {name.data(), static_cast<std::int64_t>(name.size())};
        info.jobId = {u"J1", 2};
        info.jobHost = {host.data(), static_cast<std::int64_t>(host.size())};
        info.submitTime = kSubmittedAt;
        info.endTime = kEndedAt;
        info.jobRC = {u"0", 1};
        // Starts at 1 so that the 0 expected below proves that the collection wrote the status
        // word and did not merely leave it as it was.
        StatusCode status = 1;
        collectJobResults(&harness.request(), &session, &spec, &info, false, &status);
        EXPECT_EQ(status, 0u);
        releaseJobSession(&session, &connect, &spec);
    }
};

// The marker with the full name is tried first, and only when the copy lacks it is the name cut at
// its first dot, node7.example.com giving node7. With both markers there, the full one goes and
// the short one stays. A name without a dot gets no second try, and another host's marker is never
// touched.
TEST_F(HostMarkerTest, TheMarkerOfTheShortHostNameGoesWhenTheFullOneIsNotThere) {
    const struct {
        const char* what;
        std::vector<const char*> markers;
        std::u16string host;
        std::vector<std::string> left;  // host markers left in the copy
    } cases[] = {
        {"the short name's marker", {"host.node7"}, u"node7.example.com", {}},
        {"both markers", {"host.node7", "host.node7.example.com"}, u"node7.example.com", {"host.node7= \n"}},
        {"only the full name's", {"host.node7.example.com"}, u"node7.example.com", {}},
        {"a name without a domain", {"host.node7"}, u"node7", {}},
        {"no marker", {}, u"node7.example.com", {}},
        {"another host's marker", {"host.node8"}, u"node7.example.com", {"host.node8= \n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one harness and one results directory, so each job needs a directory name
        // of its own: a copy onto an existing directory fails, and collect expects status 0.
        const fs::path dir = tree.job("host");
        tree.marker(dir, "job.id.J1", kSubmittedAt);
        tree.marker(dir, "time.end.0", kEndedAt);
        for (const char* marker : c.markers) tree.marker(dir, marker, kStartedAt);
        collect(dir, c.host);
        std::vector<std::string> left;
        for (const std::string& entry : JobTree::contents(out / dir.filename()))
            if (entry.starts_with("host.")) left.push_back(entry);
        EXPECT_EQ(left, c.left);
    }
}

// Each collected job replaces the status word. A failure of the first job is overwritten by the
// second one's 0, and a failure of the second remains, so a status of 0 does not tell that every
// job was collected.
TEST_F(JobCollectTest, TheStatusWordTellsTheLastCollectedJob) {
    const struct {
        const char* what;
        const char* operation;
        // Counted from 1 among the calls of that operation. Each job makes one copyPath and, if it
        // succeeds, one openFile, so the second call belongs to the second job.
        int nth;
        StatusCode status;
    } cases[] = {
        {"the first copy fails", "copyPath", 1, 0},
        {"the second copy fails", "copyPath", 2, qx::kFileNoRoom},
        {"the second job.info cannot be opened", "openFile", 2, qx::kFileNoRoom},
        {"the first job.info cannot be opened", "openFile", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness local;
        JobTree localTree(local);
        const fs::path results = local.scratch() / "out";
        fs::create_directories(results);
        local.request().gridResultsDir = local.text(results.string());
        for (const char* name : {"first", "second"}) {
            const fs::path dir = localTree.job(name);
            localTree.marker(dir, std::string("job.id.") + name, kSubmittedAt);
            localTree.marker(dir, "time.end.0", kEndedAt);
        }
        local.files.failNth(c.operation, c.nth, qx::kFileNoRoom);
        local.request().jobSelector = local.text("ALL");
        EXPECT_EQ(getJobResults(&local.request()), c.status);
        // A failed copy keeps its job where it was; a failed open keeps the copy.
        const std::size_t copies = std::string(c.operation) == "copyPath" ? 1 : 2;
        // A failed copy gives 1 copy and 1 job still in the work directory. A failed open gives 2
        // and 0, because the job's directory is deleted before job.info is opened.
        EXPECT_EQ(JobTree::contents(results).size(), copies);
        EXPECT_EQ(JobTree::contents(local.userDirectory()).size(), 2 - copies);
    }
}

// The failure comes once from the spy and once from the file module itself. In both cases run
// returns straight after copyPath, so neither the job's directory nor any marker may have been
// deleted.
TEST_F(JobCollectTest, ACopyThatFailsLeavesTheJobAsItWas) {
    const struct {
        const char* what;
        bool injected;  // else the results directory already holds the job's directory
        StatusCode status;
    } cases[] = {{"a full disk", true, qx::kFileNoRoom}, {"a destination that exists", false, qx::kFileExists}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness local;
        JobTree localTree(local);
        const fs::path results = local.scratch() / "out";
        local.request().gridResultsDir = local.text(results.string());
        const fs::path dir = localTree.job("kept");
        localTree.marker(dir, "job.id.J1", kSubmittedAt);
        localTree.marker(dir, "time.end.0", kEndedAt);
        localTree.file(dir, "kept.log", "all of it\n");
        // Names and contents of the whole job directory, markers included, to be compared after
        // the failed run.
        const auto before = JobTree::contents(dir);
        fs::create_directories(results);
        if (c.injected) {
            local.files.failNth("copyPath", 1, c.status);
        } else {
            // The destination is there already, with a file of its own in it, so the module has to
            // refuse the copy and must not mix the two directories.
            fs::create_directories(results / dir.filename());
            localTree.file(results / dir.filename(), "earlier", "x");
        }
        local.request().jobSelector = local.text("J1");
        EXPECT_EQ(getJobResults(&local.request()), c.status);
        EXPECT_EQ(JobTree::contents(dir), before);
        // The injected failure leaves nothing at the destination. In the other row the directory
        // made beforehand is still there, with its one file unchanged.
        EXPECT_EQ(fs::exists(results / dir.filename()), !c.injected);
        if (!c.injected) {
            EXPECT_EQ(JobTree::contents(results / dir.filename()), std::vector<std::string>{"earlier=x"});
        }
        // The lines come before the copy, whatever its outcome; then the
        // module's reason.
        const auto log = local.log();
        const auto moved = std::find_if(log.begin(), log.end(), [](const testing::LogLine& line) {
            return line.text.starts_with("    Moved job information to ");
        });
        ASSERT_NE(moved, log.end()) << local.logDump();
        // The moved line, the blank line and the module's error make three; without them the
        // indexes below would run past the log's end.
        ASSERT_GE(log.end() - moved, 3);
        EXPECT_EQ(moved[1], (testing::LogLine{"INFO", " "}));
        EXPECT_EQ(moved[2].level, "ERROR");
        EXPECT_THAT(moved[2].text, HasSubstr(dir.filename().string()));
        // The counts cover the whole run: a deletion or an opened job.info at any point would mean
        // that the action went on after the failed copy.
        EXPECT_EQ(local.files.count("deletePath"), 0);
        EXPECT_EQ(local.files.count("openFile"), 0);
    }
}

// The open comes last, after the job's directory and the markers are gone. What remains is the
// copy with the job's own files, without job.info and without the markers that carried its times.
// The status word is that of the open, and the error line names the file.
TEST_F(JobCollectTest, AJobInformationFileThatCannotBeOpenedLeavesTheCopyWithoutMarkers) {
    const fs::path dir = finished("noinfo", "J1");
    harness.files.failNth("openFile", 1, qx::kFileNotPermitted);
    EXPECT_EQ(results("J1"), qx::kFileNotPermitted);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_THAT(JobTree::contents(out / dir.filename()),
                ElementsAre("data/", "noinfo.log=hi\n", "noinfo.sh=echo hi\n"));
    EXPECT_THAT(lines("ERROR"), ElementsAre(HasSubstr("job.info")));
}

// The job has ended and has a stage-in list but no zeljixo.stageout.done, so it has to go through
// the retrieval job, which needs the grid. collectJobResults drops what startRetrieveFilesJob
// returns: the failure appears in the debug line, while the action's status stays 0.
TEST_F(JobCollectTest, WithoutAGridTheJobThatWaitsForItsFilesStaysAndTheStatusWordDoesNotChange) {
    harness.grid.connectStatus = qx::kGridBadRequest;
    harness.request().gridStageCmd = harness.text("scp");
    const fs::path dir = finished("staged", "J1");
    tree.marker(dir, "zeljixo.stagein.files", kSubmittedAt);
    EXPECT_EQ(results("J1"), 0u);
    EXPECT_TRUE(fs::exists(dir / "job.id.J1"));
    EXPECT_THAT(harness.grid.submitted, IsEmpty());
    EXPECT_THAT(lines("DEBUG"), Contains("qxejixo.startRetrieveFilesJob: Exit, status=0x803fc009"));
    EXPECT_THAT(lines("INFO"), Not(Contains(HasSubstr("Moved job information"))));
}

// Links and directories among a job's files are copied as what they are,
// and removing the markers from the copy never reaches behind a link.
TEST_F(JobCollectTest, LinksAndDirectoriesAmongTheMarkersReachNothingOutside) {
    const fs::path elsewhere = harness.scratch() / "elsewhere";
    fs::create_directories(elsewhere / "dir");
    tree.file(elsewhere, "victim", "keep\n");
    tree.file(elsewhere / "dir", "file", "keep\n");
    const fs::path dir = tree.job("links");
    // A directory under a marker's name still gives the scan its ID, J1. It holds a file, and
    // deleteMarkers deletes without kDeleteTree, so it stays in the copy.
    fs::create_directory(dir / "job.id.J1");
    tree.file(dir / "job.id.J1", "inner", "x");
    tree.date(dir / "job.id.J1", kSubmittedAt);
    // The link stands where the end marker would be, with a date of its own as the end time.
    // Deleting it from the copy must remove the link and leave the victim.
    fs::create_symlink(elsewhere / "victim", dir / "time.end.0");
    tree.date(dir / "time.end.0", kEndedAt);
    // The same for a link to a directory: the host is read as "evil", and the deletion must not go
    // into the directory behind it.
    fs::create_directory_symlink(elsewhere / "dir", dir / "host.evil");
    tree.date(dir / "host.evil", kStartedAt);
    // Opening a file follows a link, so writeJobInformation deletes this one before it opens
    // job.info; otherwise the records would go into the victim.
    fs::create_symlink(elsewhere / "victim", dir / "job.info");

    EXPECT_EQ(results("J1"), 0u) << harness.logDump();
    EXPECT_EQ(JobTree::contents(elsewhere), (std::vector<std::string>{"dir/", "victim=keep\n"}));
    EXPECT_EQ(JobTree::contents(elsewhere / "dir"), std::vector<std::string>{"file=keep\n"});
    const fs::path copy = out / dir.filename();
    // Both marker links are gone, the directory that is not empty has stayed, and job.info is now
    // a file with the records in it.
    EXPECT_THAT(JobTree::contents(copy), ElementsAre("job.id.J1/", ::testing::StartsWith("job.info=Time job")));
}

// A marker name longer than the field it fills is cut there; the cut name is
// looked for in the copy alone, and the neighbours of the job, in the work
// directory and in the results directory, stay as they were.
TEST_F(JobCollectTest, AMarkerNameLongerThanItsFieldTouchesNothingButTheCopy) {
    const std::string longCode(200, '9');
    const fs::path dir = tree.job("long");
    tree.marker(dir, "job.id.J1", kSubmittedAt);
    tree.marker(dir, "time.end." + longCode, kEndedAt);
    const fs::path neighbour = tree.job("neighbour");
    // The field keeps 63 of the 200 digits, so the collection looks for a marker with 63 nines.
    // Files of just that name lie in a neighbouring job, in an earlier result and in the results
    // directory itself, where a wrongly built path would hit them.
    tree.file(neighbour, "time.end." + longCode.substr(0, 63), "theirs\n");
    const fs::path earlier = out / "ZELJIXO-2026-12-18_09.30.15.099_earlier";
    fs::create_directories(earlier);
    tree.file(earlier, "time.end." + longCode.substr(0, 63), "theirs\n");
    tree.file(out, "time.end." + longCode.substr(0, 63), "theirs\n");

    EXPECT_EQ(results("J1"), 0u);
    const fs::path copy = out / dir.filename();
    // The copy has no marker with 63 nines, so the deletion finds nothing, and the marker with 200
    // stays beside job.info.
    EXPECT_THAT(JobTree::contents(copy), ElementsAre(::testing::StartsWith("job.info="),
                                                     "time.end." + longCode + "= \n"));
    EXPECT_EQ(linesOf(copy / "job.info").back(), "Return code:            " + longCode.substr(0, 63));
    for (const fs::path& other : {neighbour, earlier, out})
        EXPECT_THAT(JobTree::contents(other), Contains("time.end." + longCode.substr(0, 63) + "=theirs\n")) << other;
}

// A job directory that is a link to a directory elsewhere is not this
// user's job: nothing behind it is copied or deleted.
TEST_F(JobCollectTest, AJobDirectoryThatIsALinkIsNotCollected) {
    const fs::path elsewhere = harness.scratch() / "elsewhere";
    fs::create_directories(elsewhere);
    tree.marker(elsewhere, "job.id.X1", kSubmittedAt);
    tree.marker(elsewhere, "time.end.0", kEndedAt);
    fs::create_directories(harness.userDirectory());
    // The name has the form of a job directory's, so that only its being a link can keep the scan
    // from taking it.
    const fs::path link = harness.userDirectory() / "ZELJIXO-2026-12-18_09.30.15.100_link";
    fs::create_directory_symlink(elsewhere, link);

    JobSession session{};
    QxGridConnectInfo connect{};
    QxGridJobSpec spec{};
    // A session opened just to ask its file module how it lists links. It is released before the
    // action runs, which opens its own.
    getGridInfoFromMetadata(&harness.request(), &session, &connect, &spec);
    const bool follows = testing::listingFollowsLinks(session, harness.userDirectory());
    releaseJobSession(&session, &connect, &spec);
    if (follows) GTEST_SKIP() << "the file module still lists a link to a directory as a directory";

    EXPECT_EQ(results("ALL"), 0u);
    EXPECT_EQ(JobTree::contents(elsewhere), (std::vector<std::string>{"job.id.X1= \n", "time.end.0= \n"}));
    // is_symlink looks at the link itself, so this shows that the link was not deleted either.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_THAT(JobTree::contents(out), IsEmpty());
}

// Paths that do not fit the path buffer are not cut: a cut path names
// another file.
TEST_F(JobCollectTest, AJobWhosePathsInTheResultsDirectoryDoNotFitStaysWhereItIs) {
    // Builds a path of exactly 1850 characters. Each round adds a slash and 200 letters, and the
    // last part fills what is left, so no single name is longer than 200 characters and the
    // directory can really be created.
    fs::path deep = out;
    while (deep.string().size() + 201 < 1850) deep /= std::string(200, 'd');
    deep /= std::string(1850 - deep.string().size() - 1, 'e');
    fs::create_directories(deep);
    harness.request().gridResultsDir = harness.text(deep.string());
    // The 180 letters alone bring the destination to 1850 + 1 + 180 = 2031 units. A separator and
    // the 21 units of "zeljixo.stagein.files" make 2053, over the 2048 of the path buffer, so
    // pathsFit refuses the job whatever else its directory name holds.
    const fs::path dir = finished(std::string(180, 'n'), "J1");
    const auto before = JobTree::contents(dir);

    // The status is the code of the message logged below; run sets it and returns before it builds
    // any path.
    EXPECT_EQ(results("J1"), 0x82FFD82Au);
    EXPECT_EQ(JobTree::contents(dir), before);
    EXPECT_THAT(JobTree::contents(deep), IsEmpty());
    EXPECT_THAT(lines("ERROR"), ElementsAre("Cannot format the grid work directory path name."));
    // The refusal comes before the copy, so nothing had to be undone.
    EXPECT_EQ(harness.files.count("copyPath"), 0);
}

}  // namespace
}  // namespace zeljixo
