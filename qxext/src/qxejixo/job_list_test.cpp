// The status action's job list: which jobs the selector picks, the state
// line each one gets, and what the action reports when none is picked.
#include "qxext/src/qxejixo/job_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qxext/src/qxejixo/grid_service.h"
#include "qxext/src/qxejixo/testing/job_tree.h"
#include "qxext/src/qxejixo/testing/service_harness.h"

namespace zeljixo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::GridJobAnswer;
using testing::JobTree;
using testing::kernelTime;
using testing::LogLine;
using testing::ServiceHarness;

using testing::kEndedAt;
using testing::kStartedAt;
using testing::kSubmittedAt;
// These three are std::string so that the expected lines below can be joined with +; two character
// arrays could not be.
const std::string kS = testing::kSubmittedText;
const std::string kT = testing::kStartedText;
const std::string kE = testing::kEndedText;

// What a fixture job directory holds besides its "job.id." marker.
struct Markers {
    // A null pointer in either field means the marker is not made, so a default Markers gives a
    // job that has just its "job.id." marker.
    const char* host = nullptr;  // "host." marker with this name
    const char* end = nullptr;   // "time.end" or "time.end.<rc>"
};

// The fixture for one simulated service with a job tree on disk. A test lays out jobs first, runs
// the action with status(), then reads what that one run logged with lines(). The job helper, the
// harness and the tree are public because the free function layOut uses them from outside the
// class.
class JobListTest : public ::testing::Test {
public:
    // Each kind of marker gets its own fixed time: the ID marker the submit time, the host marker
    // the start time, the end marker the end time. The scan takes a job's times from its markers,
    // so the expected lines can use kS, kT and kE without looking at the disk.
    fs::path job(std::string_view name, std::string_view id, Markers markers = {}) {
        const fs::path dir = tree.job(name);
        tree.marker(dir, "job.id." + std::string(id), kSubmittedAt);
        if (markers.host) tree.marker(dir, std::string("host.") + markers.host, kStartedAt);
        if (markers.end) tree.marker(dir, markers.end, kEndedAt);
        return dir;
    }

protected:
    // The log is not cleared between actions. The mark is taken just before the action, so a test
    // that calls status() twice compares only the lines of the second call after it.
    StatusCode status(std::string_view selector) {
        harness.request().jobSelector = harness.text(selector);
        mark_ = harness.log().size();
        return dispJobInfo(&harness.request());
    }

    // The lines of the last action at one level.
    std::vector<std::string> lines(std::string_view level) const { return harness.logTextsFrom(mark_, level); }

    std::string userDirText() const { return harness.userDirectory().string() + "/"; }

public:
    // The harness must stay declared before the tree, which is built from it; members are
    // constructed in declaration order.
    ServiceHarness harness;
    JobTree tree{harness};

private:
    std::size_t mark_ = 0;
};

// A row of the state-line table: the grid's state of the job (none: the
// grid does not know it) and the markers beside its "job.id.".
struct StateRow {
    // Optional because the state codes are plain integers: an empty value means that layOut enters
    // no answer for the job, which differs from an answer with some unknown code.
    std::optional<std::int32_t> gridState;
    Markers markers;
    std::string line;  // after "  Jnn (rnn) "
};

// The rows where the markers alone decide.
const std::vector<StateRow>& markerRows() {
    // The function returns one static vector, so the begin() and end() taken from two separate
    // calls further down belong to the same container. The rows go from most to fewest markers: an
    // end marker gives Finished even without a host, a host alone gives Running, and neither gives
    // Submitted. The second row also shows that a missing start time and host are printed as
    // dashes.
    static const std::vector<StateRow> rows{
        {{}, {"node1", "time.end.0"},
         "is Finished:  Submitted: " + kS + ", Started: " + kT + " on Host node1, Ended: " + kE + ", RC:0"},
        {{}, {nullptr, "time.end"}, "is Finished:  Submitted: " + kS + ", Started: - on Host -, Ended: " + kE},
        {{}, {"node1"}, "is Running:   Submitted: " + kS + ", Started: " + kT + " on Host node1"},
        {{}, {}, "is Submitted: Submitted: " + kS},
    };
    return rows;
}

// Lays out one job per row and returns the lines the status action must log.
std::vector<std::string> layOut(JobListTest& test, const std::vector<StateRow>& rows);

TEST_F(JobListTest, EachJobGetsTheStateLineOfItsGridStateAndMarkers) {
    // Known grid states win over the markers: the first job has host and end markers but is
    // reported as Submitted because the grid says so. For a Failed job the markers still decide
    // how much the line tells, from the submit time alone up to the return code. A Finished job
    // without an end time keeps "Ended: " with nothing after it, since the end text gets no dash.
    // State 7 is none of the known ones, so the host marker makes that job Running.
    std::vector<StateRow> rows{
        {kGridJobSubmitted, {"node1", "time.end.0"}, "is Submitted: Submitted: " + kS},
        {kGridJobRunning, {}, "is Running:   Submitted: " + kS + ", Started: - on Host -"},
        {kGridJobRunning, {"node1"}, "is Running:   Submitted: " + kS + ", Started: " + kT + " on Host node1"},
        {kGridJobFinished, {"node1", "time.end.0"},
         "is Finished:  Submitted: " + kS + ", Started: " + kT + " on Host node1, Ended: " + kE + ", RC:0"},
        {kGridJobFinished, {"node1"}, "is Finished:  Submitted: " + kS + ", Started: " + kT + " on Host node1, Ended: "},
        {kGridJobFailed, {"node1", "time.end.9"},
         "has Failed:   Submitted: " + kS + ", Started: " + kT + " on Host node1, Ended: " + kE + ", RC:9"},
        {kGridJobFailed, {"node1", "time.end"},
         "has Failed:   Submitted: " + kS + ", Started: " + kT + " on Host node1, Ended: " + kE},
        {kGridJobFailed, {"node1"}, "has Failed:   Submitted: " + kS + ", Started: " + kT + " on Host node1"},
        {kGridJobFailed, {}, "has Failed:   Submitted: " + kS},
        {kGridJobFailed, {nullptr, "time.end"}, "has Failed:   Submitted: " + kS + ", Started: - on Host -, Ended: " + kE},
        {7, {"node1"}, "is Running:   Submitted: " + kS + ", Started: " + kT + " on Host node1"},
    };
    // The marker rows follow the eleven grid rows and so become J11 to J14. They have no grid
    // answer although the connection works, which covers jobs the grid does not know.
    rows.insert(rows.end(), markerRows().begin(), markerRows().end());
    const std::vector<std::string> expected = layOut(*this, rows);
    EXPECT_EQ(status("ALL"), 0u);
    EXPECT_THAT(lines("INFO"), ElementsAreArray(expected));
    EXPECT_THAT(lines("ERROR"), IsEmpty());
}

TEST_F(JobListTest, WithoutAGridConnectionTheMarkersChooseTheLine) {
    // A failed connection must make the scan skip its grid query altogether. Every job below gets
    // a Failed answer, which would change all four lines if it were used, and the empty query list
    // at the end shows that the grid was not even asked.
    harness.grid.connectStatus = qx::kGridBadRequest;
    const std::vector<std::string> expected = layOut(*this, markerRows());
    // The grid would know better, if it were asked.
    for (std::size_t i = 0; i < markerRows().size(); ++i)
        harness.grid.jobs[u"J0" + std::u16string(1, static_cast<char16_t>(u'0' + i))] = {kGridJobFailed, u"", 0, 0, 0};
    EXPECT_EQ(status("ALL"), 0u);
    EXPECT_THAT(lines("INFO"), ElementsAreArray(expected));
    EXPECT_THAT(harness.grid.queried, IsEmpty());
}

// Row i becomes the job with ID "J" and name "r", both followed by i in two digits: row 3 is J03
// in r03, row 12 is J12 in r12. The test without a connection builds its grid keys as "J0" and one
// digit, so it relies on this padding. The expected lines come back in row order and are compared
// in that order.
std::vector<std::string> layOut(JobListTest& test, const std::vector<StateRow>& rows) {
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string number = std::string(i < 10 ? "0" : "") + std::to_string(i);
        const std::string id = "J" + number, name = "r" + number;
        test.job(name, id, rows[i].markers);
        // The grid answer has no host and zero times, so the times and host in the line can come
        // from the markers alone.
        if (rows[i].gridState)
            test.harness.grid.jobs[std::u16string(id.begin(), id.end())] = GridJobAnswer{*rows[i].gridState, u"", 0, 0, 0};
        expected.push_back("  " + id + " (" + name + ") " + rows[i].line);
    }
    return expected;
}

// The job has no host or end marker, so start time, end time and host are still unset when the
// scan merges the grid's answer, and all three are taken from it. The submit time comes from the
// ID marker, and the zero in the answer does not replace it. There is no RC part because the
// return code is read from a "time.end.<rc>" name.
TEST_F(JobListTest, TheGridFillsWhatTheMarkersDoNotTell) {
    job("grid", "J1");
    harness.grid.jobs[u"J1"] = {kGridJobFailed, u"node9.example.com", 0, kStartedAt, kEndedAt};
    EXPECT_EQ(status("J1"), 0u);
    EXPECT_THAT(lines("INFO"), ElementsAre("  J1 (grid) has Failed:   Submitted: " + kS + ", Started: " + kT +
                                           " on Host node9.example.com, Ended: " + kE));
}

// An ID must match over its full length: "J" does not pick J7, and "ALLX" and "_all" are taken for
// IDs, not for the select-all words. The directory without an ID marker has an empty ID, so it
// appears under the select-all words and under the empty selector, each time as an error line.
TEST_F(JobListTest, TheSelectorPicksEveryJobOrTheJobOfThatIdCaseIgnored) {
    job("seven", "J7");
    job("eight", "J8");
    const fs::path invalid = tree.job("invalid");
    tree.file(invalid, "invalid.sh", "true\n");
    const std::string seven = "  J7 (seven) is Submitted: Submitted: " + kS;
    const std::string eight = "  J8 (eight) is Submitted: Submitted: " + kS;
    const std::string bad = "  Job information in directory " + invalid.string() + " is invalid.";
    // The text starts with the quotation mark that closes the selector, so each case below puts
    // its own selector in front.
    const std::string notFound = "\" not found in directory \"" + userDirText() + "\".";
    const struct {
        const char* selector;
        std::vector<std::string> info;
        std::vector<std::string> errors;
    } cases[] = {
        {"ALL", {seven, eight}, {bad}},
        {"all", {seven, eight}, {bad}},
        {"All", {seven, eight}, {bad}},
        {"_all_", {seven, eight}, {bad}},
        {"_ALL_", {seven, eight}, {bad}},
        {"j7", {seven}, {}},
        {"J8", {eight}, {}},
        {"", {}, {bad}},  // an empty selector picks the jobs without an ID
        {"ALLX", {"Grid job \"ALLX" + notFound}, {}},
        {"_all", {"Grid job \"_all" + notFound}, {}},
        {"J", {"Grid job \"J" + notFound}, {}},
    };
    // The cases share one tree, which works because the status action leaves the directories as
    // they are; the log mark separates their output.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("selector \"") + c.selector + "\"");
        EXPECT_EQ(status(c.selector), 0u);
        EXPECT_EQ(lines("INFO"), c.info);
        EXPECT_EQ(lines("ERROR"), c.errors);
    }
}

// listJobs notes a selected job before it looks at whether the job is valid. With two invalid jobs
// and nothing else the action therefore logs two errors but no message about an empty list, and
// still returns 0.
TEST_F(JobListTest, AnInvalidJobCountsAsSelected) {
    // One holds a program, the other a directory of its own.
    const fs::path a = tree.job("a");
    // Something has to be in the directory. An empty job directory is passed over by the scan, and
    // deleted once it is old enough, so it would not be reported as invalid.
    fs::create_directory(a / "input");
    const fs::path b = tree.job("b");
    tree.file(b, "b.sh", "true\n");
    EXPECT_EQ(status("all"), 0u);
    EXPECT_THAT(lines("ERROR"), ElementsAre("  Job information in directory " + a.string() + " is invalid.",
                                            "  Job information in directory " + b.string() + " is invalid."));
    EXPECT_THAT(lines("INFO"), IsEmpty()) << "no state line and no \"No grid jobs\"";
}

TEST_F(JobListTest, AJobIsInvalidUpToASubmitTimeOfATenth) {
    const struct {
        double submitted;
        bool valid;
    } cases[] = {{0.1, false}, {0.125, true}, {0.0, false}};
    for (const auto& c : cases) {
        const fs::path dir = tree.job("tenth");
        tree.marker(dir, "job.id.J", c.submitted);
    }
    EXPECT_EQ(status("J"), 0u);
    const auto errors = lines("ERROR");
    const auto info = lines("INFO");
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_THAT(info, ElementsAre("  J (tenth) is Submitted: Submitted: 01JAN1960:00:00:00"));
}

// The user directory exists but holds no job, so the scan opens without error and yields nothing.
// The message then depends on the selector: a select-all word reports that no jobs exist, an ID
// reports that this job was not found.
TEST_F(JobListTest, WhenNoJobIsSelectedTheActionSaysSoAndSucceeds) {
    fs::create_directories(harness.userDirectory());
    EXPECT_EQ(status("ALL"), 0u);
    EXPECT_THAT(lines("INFO"), ElementsAre("No grid jobs exist in \"" + userDirText() + "\"."));
    EXPECT_EQ(status("J404"), 0u);
    EXPECT_THAT(lines("INFO"),
                ElementsAre("Grid job \"J404\" not found in directory \"" + userDirText() + "\"."));
    EXPECT_EQ(harness.logTexts("DEBUG").back(), "qxejixo.dispJobInfo: Exit, status=0x0");
}

// Here the user directory is not created. The scan logs the message itself and returns the status
// of its existence check, and listJobs leaves at once on that status. Its own report for an empty
// selection is thus not reached, which is why the line appears once.
TEST_F(JobListTest, WithoutAUserDirectoryTheScanSaysSoOnceAndItsStatusIsTheActions) {
    EXPECT_EQ(status("ALL"), qx::kFileNotFound);
    EXPECT_THAT(lines("INFO"), ElementsAre("No grid jobs exist in \"" + userDirText() + "\"."));
    EXPECT_EQ(lines("DEBUG").back(), "qxejixo.dispJobInfo: Exit, status=0x80bfe801");
}

// The status that set-up returns is replaced by that of the listing unless the file module is
// missing, so the four grid failures end with 0 even where an error was logged. An empty GRIDWORK
// is logged twice, once of those by the opening of the scan, which then returns its own status.
// Without the file module the listing is not tried.
TEST_F(JobListTest, SetUpFailuresOtherThanTheFileModuleLeaveTheMarkersToDecide) {
    const std::string line = "  J1 (one) is Running:   Submitted: " + kS + ", Started: " + kT + " on Host node1";
    const std::string gridWork =
        "The GRIDWORK shared filesystem location is not specified or specifies an invalid location.";
    const struct {
        const char* what;
        void (*setUp)(ServiceHarness&);
        StatusCode status;
        // A text that starts with "~" is compared as a substring, without that sign; the others
        // must match in full.
        std::vector<std::string> errors;
        bool listed;
    } cases[] = {
        {"no GRIDAPPSERVER", [](ServiceHarness& h) { h.request().gridAppServer = {}; }, 0,
         {"The Zel Application Server name is missing or invalid."}, true},
        {"no grid module", [](ServiceHarness& h) { h.gridModuleLoadable = false; }, 0, {}, true},
        {"no server information", [](ServiceHarness& h) { h.grid.serverInfoStatus = qx::kGridServerUnknown; }, 0,
         {"~ZelApp - Test"}, true},
        {"no connection", [](ServiceHarness& h) { h.grid.connectStatus = qx::kGridBadRequest; }, 0, {"A grid record, session or argument is missing or not valid."},
         true},
        {"an empty GRIDWORK", [](ServiceHarness& h) { h.request().gridWork = h.text(""); }, 0x82FFD81B,
         {gridWork, gridWork}, false},
        {"no file module", [](ServiceHarness& h) { h.fileModuleLoadable = false; }, 0x82FFD820, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A harness per case keeps one case's failure switches and log lines out of the next.
        ServiceHarness local;
        JobTree localTree(local);
        const fs::path dir = localTree.job("one");
        localTree.marker(dir, "job.id.J1", kSubmittedAt);
        localTree.marker(dir, "host.node1", kStartedAt);
        local.grid.jobs[u"J1"] = {kGridJobFinished, u"", 0, 0, 0};  // a connected scan would say Finished
        // The failure is set after the job has been laid out, so it affects the action and not the
        // preparation.
        c.setUp(local);
        local.request().jobSelector = local.text("ALL");
        EXPECT_EQ(dispJobInfo(&local.request()), c.status);
        const auto errors = local.logTexts("ERROR");
        ASSERT_EQ(errors.size(), c.errors.size()) << local.logDump();
        for (std::size_t i = 0; i < errors.size(); ++i) {
            if (c.errors[i].starts_with("~")) {
                EXPECT_THAT(errors[i], ::testing::HasSubstr(c.errors[i].substr(1)));
            } else {
                EXPECT_EQ(errors[i], c.errors[i]);
            }
        }
        // In the cases that are not listed no information line at all is expected: the action ends
        // before a user directory path has been built that a message could name.
        EXPECT_EQ(local.logTexts("INFO"), c.listed ? std::vector<std::string>{line} : std::vector<std::string>{});
        const auto debug = local.logTexts("DEBUG");
        ASSERT_FALSE(debug.empty());
        EXPECT_EQ(debug.front(), "qxejixo.dispJobInfo: Enter");
        const std::string exit = testing::exitTrace("dispJobInfo", c.status);
        EXPECT_EQ(debug.back(), exit);
        // The missing file module is the one case with nothing to release; the empty GRIDWORK case
        // fails later and must still give its session back.
        EXPECT_EQ(local.files.released, c.status == 0x82FFD820 ? 0 : 1) << "the session is released";
    }
}

// The placeholders replace values and do not influence which line is chosen: J1 is still Submitted
// and J2 still Finished, with 123 in place of its return code 4. Error lines and the two messages
// for an empty selection keep the real path and selector.
TEST_F(JobListTest, GenericOutputPutsPlaceholdersInTheStateLinesOnly) {
    harness.request().genericOutput = 1;
    job("quick", "J1");
    job("done", "J2", {"node1", "time.end.4"});
    const fs::path invalid = tree.job("invalid");
    tree.file(invalid, "invalid.sh", "true\n");
    EXPECT_EQ(status("ALL"), 0u);
    EXPECT_THAT(lines("INFO"),
                ElementsAre("  XXXX (XXXXXX) is Submitted: Submitted: DDMMMYYYY:HH:MM:SS",
                            "  XXXX (XXXXXX) is Finished:  Submitted: DDMMMYYYY:HH:MM:SS, Started: "
                            "DDMMMYYYY:HH:MM:SS on Host hostname.zel.local, Ended: DDMMMYYYY:HH:MM:SS, RC:123"));
    EXPECT_THAT(lines("ERROR"), ElementsAre("  Job information in directory " + invalid.string() + " is invalid."));
    EXPECT_EQ(status("J404"), 0u);
    EXPECT_THAT(lines("INFO"),
                ElementsAre("Grid job \"J404\" not found in directory \"" + userDirText() + "\"."));
    // The tree is emptied and the user directory made again, because a missing directory would end
    // the action with a failure status instead of 0.
    fs::remove_all(harness.userDirectory());
    fs::create_directories(harness.userDirectory());
    EXPECT_EQ(status("ALL"), 0u);
    EXPECT_THAT(lines("INFO"), ElementsAre("No grid jobs exist in \"" + userDirText() + "\"."));
}

// Two checks complement each other: the directory's contents before and after, and the calls of
// the file module. The counts are added up, and as none can be negative a sum of 0 means that each
// is 0.
TEST_F(JobListTest, TheStatusActionChangesNothingOnDisk) {
    const fs::path done = job("done", "J2", {"node1", "time.end.0"});
    const auto before = JobTree::contents(done);
    EXPECT_EQ(status("ALL"), 0u);
    EXPECT_EQ(JobTree::contents(done), before);
    EXPECT_EQ(harness.files.count("copyPath") + harness.files.count("deletePath") + harness.files.count("openFile"),
              0);
    EXPECT_THAT(harness.grid.submitted, IsEmpty());
}

}  // namespace
}  // namespace zeljixo
