// Submitting a program or a command: the whole action from the session to
// its release, the "job.id." marker, the three information lines and the
// wait for the job's end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "qxext/src/qxejixo/grid_service.h"
#include "qxext/src/qxejixo/testing/open_session.h"
#include "qxext/src/qxejixo/testing/service_harness.h"

namespace zeljixo {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::entriesOf;
using testing::fileText;
using testing::jobDirectoryName;
using testing::makeFile;
using testing::ServiceHarness;

// Runs launchJob and runCmd against a harness whose grid and file modules are fakes, then checks
// the returned status, the recorded module calls, the log lines and the entries left on disk. A
// request is filled in first, the fake is told what to answer or where to fail, and the action is
// called once; what follows reads only what the harness recorded. The tables of cases build a new
// ServiceHarness for each row, because calls, log lines and pauses add up in a harness, but they
// share the fixture's program file. The last tests follow the wait that gridWait turns on after
// the submission.
class Submit : public ::testing::Test {
protected:
    // The body runs after the members below are initialised, so the program file already exists
    // when its path goes into the request. Tests for a command have to clear this value again.
    Submit() { harness.request().gridSubmitPgm = harness.text(program.string()); }

    // The default is the program's file name without its extension, as prog.sh gives the job name
    // prog; a command's directory is asked for with RUNCMD.
    fs::path jobDirectory(std::string_view jobName = "prog") const {
        return harness.userDirectory() / jobDirectoryName(harness, jobName);
    }
    // Counts exact matches in the fixture's own harness. Tests that use a local harness must count
    // in that harness's list instead.
    int callsOf(const std::string& operation) const {
        return static_cast<int>(std::count(harness.grid.calls.begin(), harness.grid.calls.end(), operation));
    }
    // The action ends with the session released: both modules gone.
    void expectReleased() const {
        // Exactly 1 catches both a module that is never released and one that is released twice.
        EXPECT_EQ(harness.files.released, 1);
        EXPECT_EQ(harness.grid.released, 1);
    }

    // Must stay declared before the program: members are initialised in this order, and makeFile
    // needs a constructed harness.
    ServiceHarness harness;
    fs::path program = makeFile(harness, "src/prog.sh");
};

TEST_F(Submit, AProgramIsSubmittedMarkedAndReported) {
    // Fixes the identifier the grid hands out, so the marker name and the Job ID line can be
    // spelled out below. Tests that leave it unset see J1.
    harness.grid.nextIds = {u"ABCD"};
    ASSERT_EQ(launchJob(&harness.request()), 0u) << harness.logDump();

    // ElementsAre fixes the order as well as the set: the server information is freed only after
    // the disconnect, and the module is released last. No capability query appears, since this
    // request asks for no restart.
    EXPECT_THAT(harness.grid.calls,
                ElementsAre("getServerInfo", "connect", "submitJob", "disconnect", "freeServerInfo", "release"));
    ASSERT_EQ(harness.grid.submitted.size(), 1u);
    const testing::SubmittedJob& job = harness.grid.submitted[0];
    // The job name drops the extension, while the argument text further down keeps the full file
    // name prog.sh.
    EXPECT_EQ(job.jobName, u"prog");
    EXPECT_EQ(job.workloadList, u"normal,long");
    EXPECT_EQ(job.serverText, u"ZelApp - Test");
    // Compared for equality rather than by bit, so a restart flag that slipped in would fail here
    // too.
    EXPECT_EQ(job.flags, kJobSpecHasArguments);
    EXPECT_TRUE(job.argumentTerminated);
    // Searching backwards from position 0 can match only at 0, which makes this a test for a
    // prefix. The closing comma shows that the program name ends there.
    EXPECT_EQ(job.argumentText.rfind(u"ZELBATCHZELPGM:prog.sh,", 0), 0u);

    // "job.id." and the 4-unit identifier: an 11-unit name, one blank record.
    EXPECT_THAT(entriesOf(jobDirectory()), ElementsAre("job.id.ABCD", "prog.sh"));
    EXPECT_EQ(fileText(jobDirectory() / "job.id.ABCD"), " \n");
    // The list is exact, so one more INFO line from a submission without a wait would fail the
    // test.
    EXPECT_THAT(harness.logTexts("INFO"),
                ElementsAre("Job ID:         ABCD", "Job directory: \"" + jobDirectory().string() + "\"",
                            "Job log file:  \"" + (jobDirectory() / "prog.log").string() + "\""));
    const auto texts = harness.logTexts();
    EXPECT_EQ(texts.front(), "qxejixo.launchJob: Enter");
    EXPECT_THAT(texts, Contains("qxejixo.writeJobInfo: Enter, fileName=job.id.ABCD"));
    EXPECT_EQ(texts.back(), "qxejixo.launchJob: Exit, status=0x0");
    // The marker is written as part of the set-up's job: with its option word.
    for (const testing::FileCall& call : harness.files.calls) {
        if (call.operation == "openFile") {
            EXPECT_EQ(call.option, 1);
        }
    }
    expectReleased();
}

TEST_F(Submit, WhatTheGridRecordsAtASuccessfulSubmissionIsWrittenOutAtOnce) {
    // Makes the fake leave a record although the submission succeeds. That record has to reach the
    // log before the marker step adds its own lines, or it would seem to belong to a later step.
    harness.grid.submitNote = u"disk";
    ASSERT_EQ(launchJob(&harness.request()), 0u);
    const auto texts = harness.logTexts();
    const auto note = std::find(texts.begin(), texts.end(), "The grid state disk cannot be written: noted");
    // Stops the test here if the record is not found, because the next line steps past the
    // iterator and reads through it.
    ASSERT_NE(note, texts.end()) << harness.logDump();
    EXPECT_EQ(*std::next(note), "qxejixo.writeJobInfo: Enter, fileName=job.id.J1");
}

TEST_F(Submit, ACommandIsSubmittedTheSameWayWithoutAskingAboutRestarts) {
    // The constructor has filled in a program, so it is taken out to leave the command as the only
    // thing to submit.
    harness.request().gridSubmitPgm = {};
    harness.request().gridRunCmd = harness.text("(echo hi; exit 3)");
    harness.request().restartMode = kRestartOk;
    ASSERT_EQ(runCmd(&harness.request()), 0u) << harness.logDump();

    // A command does not go through the restart check of launchJob: the mode stays as given, and
    // the restart flag and ZELCHKRESTART:1 are sent without asking the provider.
    EXPECT_EQ(callsOf("getCapabilities"), 0);
    EXPECT_EQ(harness.request().restartMode, kRestartOk);
    ASSERT_EQ(harness.grid.submitted.size(), 1u);
    EXPECT_EQ(harness.grid.submitted[0].jobName, u"RUNCMD");
    EXPECT_EQ(harness.grid.submitted[0].flags, kJobSpecHasArguments | kJobSpecRestart);
    // The outer parentheses are gone from the submitted text: (echo hi; exit 3) becomes echo hi;
    // exit 3 inside single quotes, with double quotes around the whole argument.
    EXPECT_EQ(harness.grid.submitted[0].argumentText.rfind(u"\"ZELRUNCOMMAND:'echo hi; exit 3'\"", 0), 0u);
    EXPECT_NE(harness.grid.submitted[0].argumentText.find(u",ZELCHKRESTART:1"), std::u16string::npos);
    // A command has no program file to copy, so the marker is the directory's only entry. The log
    // file is named runcmd.log in lower case although the job is called RUNCMD.
    EXPECT_THAT(entriesOf(jobDirectory("RUNCMD")), ElementsAre("job.id.J1"));
    EXPECT_THAT(harness.logTexts("INFO"),
                ElementsAre("Job ID:         J1", "Job directory: \"" + jobDirectory("RUNCMD").string() + "\"",
                            "Job log file:  \"" + (jobDirectory("RUNCMD") / "runcmd.log").string() + "\""));
    EXPECT_EQ(harness.logTexts().front(), "qxejixo.runCmd: Enter");
    EXPECT_EQ(harness.logTexts().back(), "qxejixo.runCmd: Exit, status=0x0");
    expectReleased();
}

TEST_F(Submit, AMissingProgramOrCommandEndsTheActionBeforeItsSession) {
    const struct {
        const char* what;
        bool command;
        // Both forms must end alike: a text that was never set and a text of length zero give the
        // same status and the same lines.
        bool empty;  // given empty rather than not given
        StatusCode status;
        std::vector<std::string> lines;
    } cases[] = {
        {"no program", false, false, 0x82FFD81E,
         {"qxejixo.launchJob: Enter", "The Zel program name is missing or invalid.",
          "qxejixo.launchJob: Exit, status=0x82ffd81e"}},
        {"an empty program", false, true, 0x82FFD81E,
         {"qxejixo.launchJob: Enter", "The Zel program name is missing or invalid.",
          "qxejixo.launchJob: Exit, status=0x82ffd81e"}},
        {"no command", true, false, 0x82FFD81D,
         {"qxejixo.runCmd: Enter", "The command to run in the grid is missing or invalid.",
          "qxejixo.runCmd: Exit, status=0x82ffd81d"}},
        {"an empty command", true, true, 0x82FFD81D,
         {"qxejixo.runCmd: Enter", "The command to run in the grid is missing or invalid.",
          "qxejixo.runCmd: Exit, status=0x82ffd81d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new harness for each row, because the whole log is compared below and lines of an
        // earlier row would be counted in.
        ServiceHarness local;
        JobRequest& request = local.request();
        // The other action's value is given: each action tests its own.
        if (c.command) {
            request.gridSubmitPgm = local.text(program.string());
            if (c.empty) request.gridRunCmd = local.text("");
        } else {
            request.gridRunCmd = local.text("date");
            if (c.empty) request.gridSubmitPgm = local.text("");
        }
        EXPECT_EQ(c.command ? runCmd(&request) : launchJob(&request), c.status);
        EXPECT_THAT(local.logTexts(), ElementsAreArray(c.lines));
        EXPECT_EQ(local.logTexts("ERROR").size(), 1u);
        // The check comes before the modules are loaded, which is why no release is expected here,
        // unlike in the tests that fail later.
        EXPECT_THAT(local.modulesLoaded, IsEmpty());
    }
}

// A provider without restart support does not fail the action: the mode is reset to kNoRestart and
// the job goes out without the request. For kLabelRestartOk with no support, one query is made,
// the INFO line is logged, and neither the flag nor ZELCHKRESTART is sent.
TEST_F(Submit, ARestartGoesOnlyToAProviderThatCanRestart) {
    const struct {
        std::int32_t mode;
        bool supported;
        bool restarts;  // the job goes with the restart request
    } cases[] = {
        {kRestartOk, false, false},
        {kLabelRestartOk, false, false},
        {kRestartOk, true, true},
        {kLabelRestartOk, true, true},
        {kNoRestart, true, false},
    };
    const std::string unsupported =
        "The grid provider does not support restarting jobs so the GRIDRESTARTOK option will be ignored.";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.supported ? ", can restart" : ""));
        ServiceHarness local;
        local.request().gridSubmitPgm = local.text(program.string());
        local.request().restartMode = c.mode;
        local.grid.restartSupported = c.supported;
        ASSERT_EQ(launchJob(&local.request()), 0u) << local.logDump();

        // The query depends on the mode alone: kNoRestart skips it even when the provider could
        // restart, so the last row expects no getCapabilities call.
        const bool asked = c.mode != kNoRestart;
        EXPECT_EQ(std::count(local.grid.calls.begin(), local.grid.calls.end(), "getCapabilities"), asked ? 1 : 0);
        const bool refused = asked && !c.supported;
        // The reset is made in the caller's request itself, so it can still be seen after the
        // action has returned.
        EXPECT_EQ(local.request().restartMode, refused ? kNoRestart : c.mode);
        const auto info = local.logTexts("INFO");
        // Compares two truth values, so the line must be there when the restart is refused and
        // must not come first otherwise. It precedes the job's information lines, hence front();
        // the test for empty guards that call.
        EXPECT_EQ(!info.empty() && info.front() == unsupported, refused);
        ASSERT_EQ(local.grid.submitted.size(), 1u);
        const testing::SubmittedJob& job = local.grid.submitted[0];
        // The flag in the job specification and the word in the argument text have to agree; one
        // without the other would fail one of these two checks.
        EXPECT_EQ((job.flags & kJobSpecRestart) != 0, c.restarts);
        EXPECT_EQ(job.argumentText.find(u"ZELCHKRESTART") != std::u16string::npos, c.restarts);
    }
}

TEST_F(Submit, AFailedCapabilityQueryEndsTheActionBeforeTheSetUp) {
    harness.request().restartMode = kRestartOk;
    harness.grid.capabilitiesStatus = qx::kGridBadRequest;
    EXPECT_EQ(launchJob(&harness.request()), qx::kGridBadRequest);
    const auto texts = harness.logTexts();
    // Guards the index size() - 2 below, which would wrap around on a shorter log.
    ASSERT_GE(texts.size(), 2u);
    // What the module recorded is written out before the action ends.
    EXPECT_EQ(texts[texts.size() - 2], "A grid record, session or argument is missing or not valid.");
    EXPECT_EQ(texts.back(), "qxejixo.launchJob: Exit, status=0x80bfea05");
    // The query comes before the set-up, so its failure leaves the work directory without an entry
    // and no job to undo. The modules were loaded by then and still have to be released.
    EXPECT_THAT(entriesOf(harness.work()), IsEmpty());
    EXPECT_EQ(callsOf("submitJob"), 0);
    expectReleased();
}

TEST_F(Submit, AGridThatCannotBeReachedEndsTheActionBeforeAnythingIsMade) {
    const struct {
        const char* what;
        // A pointer to the status field of the fake that this row makes fail, so one loop body can
        // serve both failures.
        StatusCode testing::FakeGridModule::*failure;
        StatusCode status;
        std::vector<std::string> calls;
    } cases[] = {
        {"no grid server information", &testing::FakeGridModule::serverInfoStatus, qx::kGridServerUnknown,
         {"getServerInfo", "freeServerInfo", "release"}},
        {"no connection", &testing::FakeGridModule::connectStatus, qx::kGridBadRequest,
         {"getServerInfo", "connect", "freeServerInfo", "release"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness local;
        local.request().gridSubmitPgm = local.text(program.string());
        // The member access c.failure binds first, then .* picks that field in this row's fake
        // grid. The other status fields keep their defaults.
        local.grid.*c.failure = c.status;
        EXPECT_EQ(launchJob(&local.request()), c.status);
        EXPECT_THAT(local.grid.calls, ElementsAreArray(c.calls));
        EXPECT_EQ(local.logTexts().back(), "qxejixo.launchJob: Exit, status=0x" + ServiceHarness::hex(c.status));
        EXPECT_THAT(local.logTexts(), Not(Contains("qxejixo.setupJobInfoForLaunch: Enter")));
        EXPECT_THAT(entriesOf(local.work()), IsEmpty());
        EXPECT_EQ(local.files.released, 1);
    }
}

TEST_F(Submit, AJobThatIsNotSetUpIsNotSubmitted) {
    // Removed only after the constructor has put its path into the request, so the request names a
    // file that is no longer there.
    fs::remove(program);
    EXPECT_EQ(launchJob(&harness.request()), qx::kFileNotFound);
    EXPECT_EQ(callsOf("submitJob"), 0);
    // Two errors are expected, in this order, and neither comes from the grid, since the job is
    // not submitted.
    EXPECT_THAT(harness.logTexts("ERROR"), ElementsAre(HasSubstr("does not exist"), HasSubstr("Cannot find")));
    expectReleased();
}

TEST_F(Submit, AFailedSubmissionLeavesTheJobDirectoryWithoutAMarker) {
    // By the time the grid refuses, the set-up has already copied prog.sh, and that copy stays.
    // The marker and the INFO lines belong to a successful submission, so both are missing.
    harness.grid.submitStatus = qx::kGridSubmitFailed;
    EXPECT_EQ(launchJob(&harness.request()), qx::kGridSubmitFailed);
    EXPECT_THAT(harness.logTexts("ERROR"), ElementsAre("Grid job prog could not be started: the test said so"));
    EXPECT_THAT(entriesOf(jobDirectory()), ElementsAre("prog.sh"));
    EXPECT_THAT(harness.logTexts("INFO"), IsEmpty());
    expectReleased();
}

// The grid already holds the job when the marker is made, so a failure here is returned as the
// action's status but takes nothing back. The limit is exact: job.id. has 7 units, so 57 more make
// 64 and fit, while 64 more make 71 and do not.
TEST_F(Submit, AfterTheSubmissionAMarkerThatCannotBeMadeFailsTheActionAndTheJobStays) {
    const struct {
        const char* what;
        std::u16string id;
        bool openFails;
        int allocations;  // that succeed from the submission on; -1: all
        StatusCode status;
        std::vector<std::string> errors;
    } cases[] = {
        // "job.id." and 64 units do not fit the marker name's room of 64: nothing is logged.
        {"an identifier too long for the marker name", std::u16string(64, u'Z'), false, -1, 0x803FC0A1, {}},
        {"an identifier that just fits", std::u16string(57, u'Z'), false, -1, 0, {}},
        {"a marker file that does not open", u"J7", true, -1, qx::kFileNoRoom,
         {"There is no room left on the device for "}},
        {"no room for the marker's path", u"J7", false, 0, qx::kOutOfMemory,
         {"Cannot allocate memory for grid work directory path."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness local;
        local.request().gridSubmitPgm = local.text(program.string());
        local.grid.nextIds = {c.id};
        // The first openFile of the action is the marker's own: the job is submitted and prog.sh
        // is in place when this failure strikes.
        if (c.openFails) local.files.failNth("openFile", 1, qx::kFileNoRoom);
        if (c.allocations >= 0) {
            // The set-up of this job takes five pieces of pool memory.
            local.failAllocationsAfter(5 + c.allocations);
        }
        EXPECT_EQ(launchJob(&local.request()), c.status);
        // Holds for each row, the failing ones included: the job went out once and is not sent
        // again.
        EXPECT_EQ(local.grid.submitted.size(), 1u);
        const auto errors = local.logTexts("ERROR");
        // The sizes must match before the loop, which uses one index for both lists.
        ASSERT_EQ(errors.size(), c.errors.size()) << local.logDump();
        for (std::size_t i = 0; i < errors.size(); ++i) EXPECT_THAT(errors[i], HasSubstr(c.errors[i]));
        if (c.status == 0) {
            EXPECT_THAT(entriesOf(local.userDirectory() / jobDirectoryName(local, "prog")),
                        ElementsAre("job.id." + std::string(57, 'Z'), "prog.sh"));
            // The identifier that just fits is a success and has its information lines, so the
            // checks for failures below do not apply to it.
            continue;
        }
        EXPECT_THAT(local.logTexts("INFO"), IsEmpty());
        EXPECT_THAT(entriesOf(local.userDirectory() / jobDirectoryName(local, "prog")), ElementsAre("prog.sh"));
        EXPECT_EQ(local.grid.released, 1);
    }
}

// Only the logged text is replaced. The directory and the marker keep their real names, with J1 on
// disk where the log shows XXXX.
TEST_F(Submit, GenericOutputShowsPlaceholdersAndLeavesTheRealMarker) {
    harness.request().genericOutput = 1;
    ASSERT_EQ(launchJob(&harness.request()), 0u);
    EXPECT_THAT(harness.logTexts("INFO"),
                ElementsAre("Job ID:         XXXX",
                            "Job directory: \"<gridwork>/ZELJIXO-YYYY-MM-DD_HH:MM:SS:mmm_XXXXXX\"",
                            "Job log file:  \"<gridwork>/ZELJIXO-YYYY-MM-DD_HH:MM:SS:mmm_XXXXXX/SSSSS.log\""));
    EXPECT_THAT(entriesOf(jobDirectory()), ElementsAre("job.id.J1", "prog.sh"));
}

// --- the wait ------------------------------------------------------------------

testing::GridJobAnswer inState(std::int32_t state) { return {state, u"node1", 0, 0, 0}; }

TEST_F(Submit, TheWaitAsksOnceAPauseUntilTheJobHasEndedAndEndsWithStatus0) {
    const struct {
        const char* what;
        // Answers in the order the fake gives them, one to a query. Only finished and failed end
        // the wait; 9 and 0 are passed over like a running job, so that row needs four queries.
        std::vector<std::int32_t> states;  // empty: the grid does not know the job
        std::size_t queries;
        bool command = false;
    } cases[] = {
        {"a job that runs and finishes", {kGridJobSubmitted, kGridJobRunning, kGridJobRunning, kGridJobFinished}, 4},
        {"a job that fails", {kGridJobFailed}, 1},
        {"a state the service does not know goes on", {kGridJobRunning, 9, 0, kGridJobFinished}, 4},
        {"a query that fails at once", {}, 1},
        {"a command that finishes", {kGridJobRunning, kGridJobFinished}, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness local;
        JobRequest& request = local.request();
        if (c.command) {
            request.gridRunCmd = local.text("date");
        } else {
            request.gridSubmitPgm = local.text(program.string());
        }
        request.gridWait = 1;
        local.grid.nextIds = {u"W1"};
        // For a row without states the loop does not run, so W1 gets no entry in the map and the
        // first query fails.
        for (const std::int32_t state : c.states) local.grid.answerSequences[u"W1"].push_back(inState(state));
        // Status 0 reports that the submission and the wait went through, not how the job fared: a
        // failed job and a failed query both end with it.
        EXPECT_EQ(c.command ? runCmd(&request) : launchJob(&request), 0u) << local.logDump();

        // Builds a list of c.queries copies of W1, so the number of queries and the identifier
        // asked for are checked together.
        EXPECT_EQ(local.grid.queried, std::vector<std::u16string>(c.queries, u"W1"));
        EXPECT_EQ(local.grid.freedStatuses, static_cast<int>(c.queries)) << "every record is handed back";
        // Has to stop the test on a mismatch, because front() and back() are used on the pauses
        // further down.
        ASSERT_EQ(local.pauses.size(), c.queries);
        for (std::size_t i = 0; i < local.pauses.size(); ++i) {
            const testing::TaskPause& pause = local.pauses[i];
            EXPECT_EQ(pause.timeoutMs, 5000);
            EXPECT_EQ(pause.anyEvent, 1);
            EXPECT_EQ(pause.events, nullptr);
            EXPECT_EQ(pause.count, 0);
            EXPECT_EQ(pause.flags, 0);
            // Every query is followed by the full pause, the last one included.
            EXPECT_EQ(pause.queriesBefore, i + 1);
        }
        EXPECT_THAT(local.logTexts("INFO"),
                    ElementsAre(HasSubstr("Job ID:"), HasSubstr("Job directory:"), HasSubstr("Job log file:"),
                                "Waiting for grid job to complete...", "Grid job complete."));
        const auto log = local.log();
        // logLinesBefore counts the lines logged before a pause, so the index one below it is the
        // last line before the first pause. The same count taken as an index after the last pause
        // gives the next line logged.
        EXPECT_EQ(log[local.pauses.front().logLinesBefore - 1].text, "Waiting for grid job to complete...");
        ASSERT_LT(local.pauses.back().logLinesBefore, log.size());
        EXPECT_EQ(log[local.pauses.back().logLinesBefore].text, "Grid job complete.");
        // Holds for the failing query too: the wait ends on it without an error line.
        EXPECT_THAT(local.logTexts("ERROR"), IsEmpty());
    }
}

TEST_F(Submit, AboveInfoTheWaitIsSilentButStillTakesPlace) {
    harness.request().gridWait = 1;
    harness.grid.answerSequences[u"J1"] = {inState(kGridJobRunning), inState(kGridJobFinished)};
    QxLogger* logger = harness.request().logger;
    // Set before the action and put back only after it, so that the Enter and Exit lines are held
    // back along with the INFO lines.
    logger->ops->setLevel(logger, 5);
    EXPECT_EQ(launchJob(&harness.request()), 0u);
    logger->ops->setLevel(logger, 3);
    EXPECT_THAT(harness.logTexts(), IsEmpty());
    // Two answers make two pauses, just as with logging on: the wait depends on gridWait and not
    // on the level.
    EXPECT_EQ(harness.pauses.size(), 2u);
    EXPECT_THAT(entriesOf(jobDirectory()), ElementsAre("job.id.J1", "prog.sh"));
}

}  // namespace
}  // namespace zeljixo
