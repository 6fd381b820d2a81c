// The hosted main on parse results built here, against a fake kernel that
// records what it is asked: the lines logged, the named values, the pool,
// the TCP module and the task.
#include "qxext/src/app_main.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qxcommon/src/testing/argv_builder.h"
#include "qxext/src/hosted_main.h"
#include "qxext/src/option_table.h"
#include "qxext/src/testing/fake_runtime.h"

namespace zeljixo {
namespace {

using testing::ArgvBuilder;
using testing::FakeRuntime;
using testing::view;

// ArgvBuilder::add takes a plain number, as the parse result holds it, so the enumerators of the
// option table are cast here once for all tests.
constexpr auto id(OptionId option) { return static_cast<std::uint32_t>(option); }

// Ids given to the builder as raw numbers, not through OptionId. The first three have the top bit
// set and are recognised by mapOptions; kUnknownId has it clear and matches no option.
constexpr std::uint32_t kMetaPass = 0x80000014;
constexpr std::uint32_t kGeneric = 0x8000000B;
constexpr std::uint32_t kMetaServer = 0x80000010;
constexpr std::uint32_t kUnknownId = 0x7FFFFFFF;

// Statuses expected in the application object, spelled out as numbers so that a changed value in
// the code under test fails here. The constant for a lone stage host sits in an unnamed namespace
// of app_main.cpp and cannot be reached from this file, so both places must change together.
constexpr StatusCode kNoCommandStatus = 0x82FFE00B;
constexpr StatusCode kOptionFileStatus = 0x82FFE008;
constexpr StatusCode kSecondCommandStatus = 0x82FFE010;
constexpr StatusCode kSecondRestartStatus = 0x82FFE011;
constexpr StatusCode kBadStageCommandStatus = 0x82FFE012;
constexpr StatusCode kStageHostAloneStatus = 0x82FFE013;

// Googletest builds a new fixture for each test, so no logged line, counter or option carries
// over. A test adds its options to argv, calls run() once and then reads what the runtime noted.
class AppMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three consecutive codes make up the whole usage text here, which is why tests that show
        // it count exactly three usage lines.
        runtime.catalog = {{kFirstUsageLine, u"."}, {kFirstUsageLine + 1, u"Usage:"},
                           {kFirstUsageLine + 2, u"  zeljixo -GRIDSUBMITPGM <zel_program>"}};
    }

    // set() fills in the option pointers at the time of the call, so options have to be added
    // before run(), not after.
    int run() { return appMain(&runtime.application, argv.set()); }

    // Filters on the level alone. A line from a literal format logged as an error would show up as
    // code 0 rather than be passed over, so it still breaks a comparison.
    std::vector<std::uint32_t> errorCodes() const {
        std::vector<std::uint32_t> codes;
        for (const auto& line : runtime.log.lines())
            if (line.level == kLevelError) codes.push_back(line.code);
        return codes;
    }
    // Usage text reaches the logger as the argument of a "%s" format. The blank banner line has
    // the format " " and is therefore not counted.
    int usageLines() const {
        int count = 0;
        for (const auto& line : runtime.log.lines())
            if (!line.byCode && line.format == u"%s") ++count;
        return count;
    }
    // The byCode check matters because lines from a format keep the default code 0.
    int linesWithCode(std::uint32_t code) const {
        int count = 0;
        for (const auto& line : runtime.log.lines())
            if (line.byCode && line.code == code) ++count;
        return count;
    }
    // Dereferences without a check, so a test asserts recordAtTask first. It has to be read this
    // way because the record in appMain is a local that is gone once run() returns.
    const RequestRecord& taskRecord() const { return *runtime.recordAtTask; }

    // Both members last as long as the test. The texts in a record point into the strings argv
    // owns, so they can still be viewed after the run.
    FakeRuntime runtime;
    ArgvBuilder argv;
};

TEST_F(AppMainTest, NoOptionsShowsTheBannerAndStartsTheTaskWithoutAction) {
    EXPECT_EQ(run(), 0);

    // Expected order: a blank line, two banner lines, then the error of the task. With no options
    // mapOptions returns 0 and no stage host is set, so appMain goes on to start the task.
    const auto& lines = runtime.log.lines();
    // Stops the test before the indexing below could run past the end; the exact count is checked
    // further down.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_FALSE(lines[0].byCode);
    EXPECT_EQ(lines[0].format, u" ");
    EXPECT_EQ(lines[1].code, kBannerVersion);
    // The kinds for this code are "iis": two numbers, then a text. LogArgument compares every
    // member, so the unused part of each argument must be at its default.
    EXPECT_EQ(lines[1].arguments,
              (std::vector<testing::LogArgument>{{9, {}, false}, {30, {}, false}, {0, u"Sep  9 2011", true}}));
    EXPECT_EQ(lines[2].code, kBannerRights);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i].level, kLevelInfo);
    // The placeholder task: no action was chosen.
    EXPECT_EQ(lines[3].code, kNoCommand);
    EXPECT_EQ(lines[3].level, kLevelError);
    EXPECT_EQ(lines.size(), 4u);
    for (const auto& line : lines) EXPECT_EQ(line.sourcePath, u"qxext/src/zeljixo");

    EXPECT_EQ(runtime.tasksStarted, 1);
    // appMain writes runStatus only for a failed mapping or a lone stage host. Neither holds here,
    // so this value comes from the task.
    EXPECT_EQ(runtime.application.runStatus, kNoCommandStatus);
    EXPECT_EQ(runtime.poolsDestroyed, 1);
}

TEST_F(AppMainTest, PublishesTheRecordThatTheTaskFindsAgain) {
    run();
    const auto* handle = runtime.namedValueSet(u"ZELJIXO.HANDLE");
    ASSERT_NE(handle, nullptr);
    // Scope, type and size are the plain numbers behind the constants in publishRecord. The size
    // is that of a pointer to the record, not of the record, so 8 holds for 64-bit builds.
    EXPECT_EQ(handle->scope, 4);
    EXPECT_EQ(handle->type, 5);
    EXPECT_EQ(handle->size, 8);
    ASSERT_TRUE(runtime.recordAtTask);
    const RequestRecord& record = taskRecord();
    EXPECT_EQ(record.recordSize, sizeof(RequestRecord));
    EXPECT_EQ(record.application, &runtime.application);
    EXPECT_EQ(record.action, kNoAction);
    // Pool and logger are stored in the record after it has been published. The task sees them
    // because the named value refers to the record itself, which appMain keeps filling in.
    EXPECT_EQ(record.jobRequest.pool, runtime.pool());
    EXPECT_EQ(record.jobRequest.taskContext, &runtime.context);
    EXPECT_EQ(record.jobRequest.logger, runtime.log.logger());
    EXPECT_EQ(view(record.jobRequest.appName), u"ZELJIXO");
    EXPECT_EQ(view(record.jobRequest.loggerName), u"App.Grid");
    // Options that were not given keep the null text that clearing the record in startRecord
    // leaves, so null means "not given".
    EXPECT_EQ(record.jobRequest.gridWork.text, nullptr);
    EXPECT_EQ(record.jobRequest.gridPassword.text, nullptr);
    EXPECT_EQ(runtime.poolName, "ZELJIXO pool");
}

TEST_F(AppMainTest, InstallsTheBuiltInConfigurationOnlyWhenNoneIsSet) {
    run();
    // appMain calls configure only when isConfigured answers 0, and does so before the banner is
    // logged.
    EXPECT_EQ(runtime.configureCalls, 1);
    EXPECT_EQ(runtime.configKind, 62);
    EXPECT_EQ(runtime.configGetStatus, 0x803FC064u);
    EXPECT_NE(runtime.configText.find("<logging:configuration"), std::string::npos);
}

// The counterpart of the test above: isConfigured now answers yes, so configure must not be
// reached at all.
TEST(AppMainConfigured, KeepsAConfigurationThatIsAlreadySet) {
    FakeRuntime runtime;
    runtime.alreadyConfigured = true;
    ArgvBuilder argv;
    appMain(&runtime.application, argv.set());
    EXPECT_EQ(runtime.configureCalls, 0);
}

TEST_F(AppMainTest, ALoggerLevelSetByAConfigurationIsKept) {
    // Written straight into the logger, so setLevelCalls stays empty and later shows only what
    // verbose did. getAppLogger replaces a level of 0 and leaves any other alone.
    runtime.log.logger()->ownLevel = kLevelWarn;
    argv.add(u"verbose", id(OptionId::verbose)).add(u"GRIDWORK", id(OptionId::gridWork), {u"w"});
    run();
    // The banner is information: hidden at WARN. verbose then lowers the level.
    EXPECT_EQ(linesWithCode(kBannerVersion), 0);
    // The recorder keeps every line handed to logMessage whatever its level. A missing banner
    // therefore means that the level check ahead of it held the line back.
    EXPECT_EQ(runtime.log.setLevelCalls, std::vector<std::int32_t>{kLevelTrace});
    // One line for each option in the parse result: verbose itself and GRIDWORK.
    EXPECT_EQ(linesWithCode(qx::kArgvOptionLine), 2);
}

TEST_F(AppMainTest, AnUnsetLoggerLevelBecomesInfoWithoutSetLevel) {
    run();
    // The level changed from 0 to information while setLevelCalls stayed empty, which proves the
    // direct write to the field.
    EXPECT_EQ(runtime.log.logger()->ownLevel, kLevelInfo);
    EXPECT_TRUE(runtime.log.setLevelCalls.empty());
}

// The ways the run ends before any task, and what the run leaves for the
// cradle to report.
struct EndCase {
    // Printed by PrintTo when a case fails; it plays no part in the run.
    const char* name;
    // Runs before appMain. It gets the runtime as well as the builder because some cases must
    // change how the kernel answers, such as the refused host.
    std::function<void(ArgvBuilder&, FakeRuntime&)> given;
    std::vector<std::uint32_t> errors;  // codes logged at level 6, in order
    StatusCode runStatus;               // left in the application object
    bool usage;                         // the usage text was logged
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of EndCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds GetParam() to the ordinary fixture, so these tests share its helpers and
// members.
class RunEnd : public AppMainTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RunEnd, StopsBeforeTheTask) {
    // The options must be in place before run() takes the pointers to them.
    GetParam().given(argv, runtime);
    EXPECT_EQ(run(), 0);  // appMain itself never fails
    EXPECT_EQ(errorCodes(), GetParam().errors);
    EXPECT_EQ(runtime.tasksStarted, 0);
    EXPECT_EQ(runtime.application.runStatus, GetParam().runStatus);
    EXPECT_EQ(usageLines() > 0, GetParam().usage);
    // These runs end after the pool was made, so the common exit of appMain must still destroy it.
    // The earlier exits, which have no pool to destroy, are tested at the end.
    EXPECT_EQ(runtime.poolsDestroyed, 1);
}

// A variable at namespace scope, so the lambdas in the table below can call it without capturing
// it.
const auto submit = [](ArgvBuilder& a, const char16_t* program = u"a.zel") {
    a.add(u"GRIDSUBMITPGM", id(OptionId::gridSubmitPgm), {program});
};

INSTANTIATE_TEST_SUITE_P(
    Cases, RunEnd,
    ::testing::Values(
        EndCase{"SubmitTwice",
                [](ArgvBuilder& a, FakeRuntime&) {
                    // Three action options but one expected error: the second submit ends the loop
                    // with 0x82FFE010, so GRIDKILLJOB is never looked at. Had the loop gone on,
                    // kSecondCommand would be logged twice.
                    submit(a);
                    submit(a, u"b.zel");
                    a.add(u"GRIDKILLJOB", id(OptionId::gridKillJob), {u"ALL"});
                },
                {kSecondCommand}, kSecondCommandStatus, false},
        EndCase{"SubmitThenKill",
                [](ArgvBuilder& a, FakeRuntime&) {
                    // Two different actions clash just as a repeated one does.
                    submit(a);
                    a.add(u"GRIDKILLJOB", id(OptionId::gridKillJob), {u"ALL"});
                },
                {kSecondCommand}, kSecondCommandStatus, false},
        EndCase{"StatusThenRunCommand",
                [](ArgvBuilder& a, FakeRuntime&) {
                    a.add(u"GRIDGETSTATUS", id(OptionId::gridGetStatus), {u"ALL"});
                    a.add(u"GRIDRUNCMD", id(OptionId::gridRunCmd), {u"ls"});
                },
                {kSecondCommand}, kSecondCommandStatus, false},
        EndCase{"RestartThenLabelRestart",
                [](ArgvBuilder& a, FakeRuntime&) {
                    // Changing from one restart mode to the other is refused. The next case gives
                    // them in reverse, since neither order may win; repeating the same mode is
                    // accepted, as RestartOkTwiceIsAccepted shows.
                    a.add(u"GRIDRESTARTOK", id(OptionId::gridRestartOk));
                    a.add(u"GRIDLRESTARTOK", id(OptionId::gridLRestartOk));
                },
                {kSecondRestartOption}, kSecondRestartStatus, false},
        EndCase{"LabelRestartThenRestart",
                [](ArgvBuilder& a, FakeRuntime&) {
                    a.add(u"GRIDLRESTARTOK", id(OptionId::gridLRestartOk));
                    a.add(u"GRIDRESTARTOK", id(OptionId::gridRestartOk));
                },
                {kSecondRestartOption}, kSecondRestartStatus, false},
        EndCase{"StageCommandFtp",
                [](ArgvBuilder& a, FakeRuntime&) {
                    a.add(u"GRIDSTAGECMD", id(OptionId::gridStageCmd), {u"ftp"});
                },
                {kBadStageCommand}, kBadStageCommandStatus, false},
        EndCase{"StageCommandScp2",
                [](ArgvBuilder& a, FakeRuntime&) {
                    // Begins with the valid name scp, so a comparison by prefix would wrongly let
                    // it through.
                    a.add(u"GRIDSTAGECMD", id(OptionId::gridStageCmd), {u"scp2"});
                },
                {kBadStageCommand}, kBadStageCommandStatus, false},
        EndCase{"StageCommandEmpty",
                [](ArgvBuilder& a, FakeRuntime&) {
                    // An empty value is refused like any unknown name, not treated as if the
                    // option were absent.
                    a.add(u"GRIDSTAGECMD", id(OptionId::gridStageCmd), {u""});
                },
                {kBadStageCommand}, kBadStageCommandStatus, false},
        // 92/19 comes after the loop and leaves the status as it was.
        EndCase{"StageHostAlone",
                [](ArgvBuilder& a, FakeRuntime&) {
                    // The submit option is valid and mapOptions returns 0, yet no task may start.
                    // With no mapping error to report, leaveRunStatus falls back to the status for
                    // a lone stage host.
                    a.add(u"GRIDSTAGEHOST", id(OptionId::gridStageHost), {u"localhost"});
                    submit(a);
                },
                {kStageHostWithoutCommand}, kStageHostAloneStatus, false},
        EndCase{"StageHostAloneAfterAnotherError",
                [](ArgvBuilder& a, FakeRuntime&) {
                    // Both messages appear because the stage host check runs whatever mapOptions
                    // returned. The mapping status comes first in leaveRunStatus, so 0x82FFE010 is
                    // left rather than 0x82FFE013.
                    a.add(u"GRIDSTAGEHOST", id(OptionId::gridStageHost), {u"localhost"});
                    submit(a);
                    submit(a);
                },
                {kSecondCommand, kStageHostWithoutCommand}, kSecondCommandStatus, false},
        // A refused host is not stored, so 92/19 does not follow.
        EndCase{"RefusedHost",
                [](ArgvBuilder& a, FakeRuntime& r) {
                    // The status from the host check becomes the run status unchanged, while the
                    // logged line carries a different code, kBadStageHost.
                    r.hostStatus = qx::kHostNotUsable;
                    a.add(u"GRIDSTAGEHOST", id(OptionId::gridStageHost), {u"no-such-host.invalid"});
                    a.add(u"GRIDSTAGECMD", id(OptionId::gridStageCmd), {u"scp"});
                },
                {kBadStageHost}, qx::kHostNotUsable, false},
        EndCase{"UnknownOption",
                [](ArgvBuilder& a, FakeRuntime&) {
                    // Valid options on both sides of the unknown one do not rescue the run. The
                    // message code itself serves as the run status, and the usage text follows.
                    a.add(u"GRIDWORK", id(OptionId::gridWork), {u"w"});
                    a.add(u"NOSUCH", kUnknownId);
                    submit(a);
                },
                {qx::kUnknownOption}, qx::kUnknownOption, true},
        EndCase{"IdMissingFromTheTable",
                [](ArgvBuilder& a, FakeRuntime&) { a.add(u"TWELVE", 12); },
                {qx::kUnknownOption}, qx::kUnknownOption, true},
        // help is no failure: usage text, no error line, nothing left.
        EndCase{"HelpAfterGridWork",
                [](ArgvBuilder& a, FakeRuntime&) {
                    // NOSUCH comes after help and would log an error if it were reached, so the
                    // empty error list shows that help ends the loop. The nonzero kHelpShown keeps
                    // the task from starting, and leaveRunStatus then drops it.
                    a.add(u"GRIDWORK", id(OptionId::gridWork), {u"w"});
                    a.add(u"help", id(OptionId::help));
                    a.add(u"NOSUCH", kUnknownId);
                },
                {}, 0, true},
        EndCase{"OptionFileErrorAfterVerbose",
                [](ArgvBuilder& a, FakeRuntime&) {
                    // GRIDOPTERR stands last, yet it decides the outcome;
                    // OptionFileErrorMapsNothingAndListsNothing checks that the options before it
                    // have no effect.
                    a.add(u"verbose", id(OptionId::verbose));
                    submit(a);
                    a.add(u"GRIDOPTERR", id(OptionId::gridOptErr));
                },
                {kOptionFileUnreadable}, kOptionFileStatus, false}));

TEST_F(AppMainTest, UnknownOptionNamesItselfThenShowsTheUsage) {
    argv.add(u"NOSUCH", kUnknownId);
    run();
    const auto& lines = runtime.log.lines();
    // Three banner lines, one error, three usage lines.
    ASSERT_EQ(lines.size(), 3u + 1u + 3u);
    EXPECT_EQ(lines[3].code, qx::kUnknownOption);
    EXPECT_EQ(lines[3].firstText(), u"NOSUCH");
    // The catalog text of the first usage line is "." but a single space is logged: a lone dot
    // stands for a blank line.
    EXPECT_EQ(lines[4].arguments[0].text, u" ");
    EXPECT_EQ(lines[5].arguments[0].text, u"Usage:");
}

TEST_F(AppMainTest, SecondCommandIsReportedOnceAndTheFirstKept) {
    submit(argv);
    submit(argv, u"b.zel");
    // Calls mapOptions directly instead of run(), because a failed mapping starts no task and so
    // leaves no recordAtTask to look at.
    RequestRecord record = runtime.startedRecord();
    EXPECT_EQ(mapOptions(record, argv.set()), kSecondCommandStatus);
    // The second submit must fail before it stores anything: action and program are still those of
    // the first, a.zel and not b.zel.
    EXPECT_EQ(record.action, kSubmitProgram);
    EXPECT_EQ(view(record.jobRequest.gridSubmitPgm), u"a.zel");
    EXPECT_EQ(linesWithCode(kSecondCommand), 1);
}

TEST_F(AppMainTest, OptionFileErrorMapsNothingAndListsNothing) {
    argv.add(u"verbose", id(OptionId::verbose)).add(u"GRIDWORK", id(OptionId::gridWork), {u"w"});
    argv.add(u"GRIDOPTERR", id(OptionId::gridOptErr));
    RequestRecord record = runtime.startedRecord();
    EXPECT_EQ(mapOptions(record, argv.set()), kOptionFileStatus);
    // GRIDWORK precedes GRIDOPTERR and is still unset, so the option file error has to be found
    // before any option is mapped, not when the loop gets to it.
    EXPECT_EQ(record.jobRequest.gridWork.text, nullptr);
    EXPECT_TRUE(runtime.log.setLevelCalls.empty());
    EXPECT_EQ(linesWithCode(qx::kArgvSetLine), 0);
}

TEST_F(AppMainTest, HelpStopsTheLoopAndStartsNoTask) {
    // The keyword is "?" with the id of help: options are told apart by id, not by the name they
    // were typed with.
    argv.add(u"GRIDWORK", id(OptionId::gridWork), {u"w"}).add(u"?", id(OptionId::help));
    run();
    EXPECT_EQ(usageLines(), 3);
    EXPECT_TRUE(errorCodes().empty());
    EXPECT_EQ(runtime.tasksStarted, 0);
    EXPECT_EQ(runtime.application.runStatus, 0u);
}

TEST_F(AppMainTest, VerboseTwiceListsOnceWithPasswordsMasked) {
    argv.add(u"verbose", id(OptionId::verbose))
        .add(u"METAPASS", kMetaPass, {u"meta-secret"})
        .add(u"GRIDPASSWORD", id(OptionId::gridPassword), {u"grid-secret"})
        .add(u"verbose", id(OptionId::verbose))
        .add(u"GRIDWORK", id(OptionId::gridWork), {u"/w"});
    run();

    // The second verbose must not repeat the listing, though it does set the level again, as the
    // two setLevel calls below show.
    EXPECT_EQ(linesWithCode(qx::kArgvSetLine), 1);
    // The listing shows the whole parse result, also what follows verbose.
    EXPECT_EQ(linesWithCode(qx::kArgvOptionLine), 5);
    // Value lines in the order they were logged. The two verbose flags have no values, so five
    // options give three lines.
    std::vector<std::u16string> values;
    for (const auto& line : runtime.log.lines()) {
        if (line.byCode && line.code == qx::kArgvValueLine) {
            values.push_back(line.firstText());
            EXPECT_EQ(line.level, kLevelDebug);
            EXPECT_EQ(line.sourcePath, u"qxcommon/src/qxresult");
        }
    }
    // Both passwords have eleven characters and both masks eight, so the listing does not give
    // away the length. The GRIDWORK value is shown as it is.
    EXPECT_EQ(values, (std::vector<std::u16string>{u"********", u"********", u"/w"}));
    EXPECT_EQ(runtime.log.setLevelCalls, (std::vector<std::int32_t>{kLevelTrace, kLevelTrace}));
    // The task still sees the passwords as given.
    ASSERT_TRUE(runtime.recordAtTask);
    // Masking must touch only what is logged. Overwriting the text of the parser would hand the
    // task eight asterisks as a password.
    EXPECT_EQ(view(taskRecord().metaPassword), u"meta-secret");
    EXPECT_EQ(view(taskRecord().gridPasswordOption), u"grid-secret");
}

TEST_F(AppMainTest, RestartOkTwiceIsAccepted) {
    // Unlike a repeated action, a repeated restart option asks for nothing new and raises no
    // error.
    argv.add(u"GRIDRESTARTOK", id(OptionId::gridRestartOk))
        .add(u"GRIDRESTARTOK", id(OptionId::gridRestartOk));
    run();
    ASSERT_TRUE(runtime.recordAtTask);
    EXPECT_EQ(taskRecord().jobRequest.restartMode, kRestartOk);
}

TEST_F(AppMainTest, StageCommandIsLowerCasedInTheParsersText) {
    argv.add(u"GRIDSTAGECMD", id(OptionId::gridStageCmd), {u"SCP"});
    run();
    // valueText gives the very string the parse result points to, so this shows that the value was
    // changed in place.
    EXPECT_EQ(argv.valueText(0), u"scp");
    ASSERT_TRUE(runtime.recordAtTask);
    // Compares addresses, not characters: the record refers to the text of the parser and holds no
    // copy, so that text must outlive the record.
    EXPECT_EQ(taskRecord().jobRequest.gridStageCmd.text, argv.valueText(0).c_str());
    EXPECT_EQ(view(taskRecord().jobRequest.gridStageCmd), u"scp");
}

TEST_F(AppMainTest, EveryKnownStageCommandIsAccepted) {
    // Upper, lower and mixed case, each as a further occurrence of the same option. Repeating
    // GRIDSTAGECMD is no error either.
    for (const char16_t* name : {u"lsrcp", u"RCP", u"Scp", u"pscp", u"SMBCLIENT"})
        argv.add(u"GRIDSTAGECMD", id(OptionId::gridStageCmd), {name});
    run();
    // The one error is that of the task finding no action, so none of the five names was refused.
    EXPECT_TRUE(errorCodes() == std::vector<std::uint32_t>{kNoCommand});
    EXPECT_EQ(argv.valueText(4), u"smbclient");
}

TEST_F(AppMainTest, StageHostIsCheckedByTheTcpModule) {
    argv.add(u"GRIDSTAGECMD", id(OptionId::gridStageCmd), {u"scp"})
        .add(u"GRIDSTAGEHOST", id(OptionId::gridStageHost), {u"node1"});
    run();
    // One host means one load of the module, one lookup and one release.
    EXPECT_EQ(runtime.modulesLoaded, std::vector<std::u16string>{u"qxitcp"});
    EXPECT_EQ(runtime.hostsResolved, std::vector<std::u16string>{u"node1"});
    EXPECT_EQ(runtime.hostFamilies, std::vector<std::int32_t>{2});
    EXPECT_EQ(runtime.modulesReleased, 1);
    ASSERT_TRUE(runtime.recordAtTask);
    EXPECT_EQ(view(taskRecord().jobRequest.gridStageHost), u"node1");
}

TEST_F(AppMainTest, RefusedHostReleasesTheModuleToo) {
    runtime.hostStatus = qx::kHostNotUsable;
    argv.add(u"GRIDSTAGEHOST", id(OptionId::gridStageHost), {u"bad_host"});
    run();
    // The module must also be released when the host is refused, or each failed check would leave
    // it loaded.
    EXPECT_EQ(runtime.modulesReleased, 1);
}

TEST_F(AppMainTest, WithoutATcpModuleEveryHostIsTaken) {
    runtime.tcpLoadable = false;
    // Set so that the test would fail if a check took place after all; with no module, hostStatus
    // must have no effect.
    runtime.hostStatus = qx::kHostNotUsable;  // would refuse, if it were asked
    argv.add(u"GRIDSTAGEHOST", id(OptionId::gridStageHost), {u"anything at all"})
        .add(u"GRIDSTAGECMD", id(OptionId::gridStageCmd), {u"rcp"});
    run();
    EXPECT_TRUE(runtime.hostsResolved.empty());
    ASSERT_TRUE(runtime.recordAtTask);
    EXPECT_EQ(view(taskRecord().jobRequest.gridStageHost), u"anything at all");
}

TEST_F(AppMainTest, GenericOutputSetsItsNamedValue) {
    argv.add(u"GENERIC", kGeneric);
    run();
    // The option has two effects: this named value, set in the kernel under a scope other than
    // that of the record handle, and the genericOutput flag in the job.
    const auto* generic = runtime.namedValueSet(u"QXOBMLNK.GENERIC");
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->scope, 1);
    EXPECT_EQ(generic->type, 0);
    EXPECT_EQ(generic->size, 0);
    EXPECT_EQ(generic->byteValue, 1);
    ASSERT_TRUE(runtime.recordAtTask);
    EXPECT_EQ(taskRecord().jobRequest.genericOutput, 1);
}

TEST_F(AppMainTest, OtherKernelOptionsArePassedOver) {
    // Both ids are known but have no field to fill. They must be skipped without an error, whereas
    // kUnknownId ends the run.
    argv.add(u"METASERVER", kMetaServer, {u"meta.example.com"}).add(u"LOGCONFIGLOC", 0x80000016, {u"x"});
    run();
    EXPECT_EQ(errorCodes(), std::vector<std::uint32_t>{kNoCommand});
    EXPECT_EQ(runtime.tasksStarted, 1);
}

// Every value option lands in its own field, the later of two occurrences
// winning; an action option takes its first value.
struct FieldCase {
    const char16_t* keyword;
    std::uint32_t option;
    // Exactly one of the two member pointers is set in each case; fieldOf uses recordField
    // whenever this one is null.
    WideText JobRequest::*jobField;        // or
    WideText RequestRecord::*recordField;  // for the two passwords
    // Also steers the test: kNoAction marks an option that may be repeated, any other value one
    // that may be given only once.
    ActionCode action;
};

WideText fieldOf(const RequestRecord& record, const FieldCase& c) {
    return c.jobField ? record.jobRequest.*c.jobField : record.*c.recordField;
}

// Covers the fields inside JobRequest. The two passwords are members of RequestRecord itself, so
// their cases are written out in full below.
FieldCase jobField(const char16_t* keyword, OptionId option, WideText JobRequest::*field,
                   ActionCode action = kNoAction) {
    return {keyword, id(option), field, nullptr, action};
}

void PrintTo(const FieldCase& c, std::ostream* out) {
    // A narrow stream does not print UTF-16 text, so each unit is cast; this works because the
    // keywords are plain ASCII.
    for (const char16_t* p = c.keyword; *p; ++p) *out << static_cast<char>(*p);
}

class OptionField : public AppMainTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(OptionField, TakesTheValueOfTheLastOccurrence) {
    const FieldCase& c = GetParam();
    argv.add(c.keyword, c.option, {u"first"});
    // For GRIDWORK the values are "first", then "second" and "ignored", and the field must end as
    // "second": last occurrence, first value. An action option is added once only, as a second one
    // would be refused with kSecondCommand, so GRIDKILLJOB ends as "first".
    if (c.action == kNoAction) argv.add(c.keyword, c.option, {u"second", u"ignored"});
    RequestRecord record = runtime.startedRecord();
    EXPECT_EQ(mapOptions(record, argv.set()), 0u);
    EXPECT_EQ(view(fieldOf(record, c)), c.action == kNoAction ? u"second" : u"first");
    EXPECT_EQ(record.action, c.action);
}

// GRIDKILLJOB, GRIDGETSTATUS and GRIDGETRESULTS share the field jobSelector, and only the action
// tells them apart. That is why the test compares the action as well as the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionField,
    ::testing::Values(
        jobField(u"GRIDAPPSERVER", OptionId::gridAppServer, &JobRequest::gridAppServer),
        jobField(u"GRIDDEBUGFLAGS", OptionId::gridDebugFlags, &JobRequest::gridDebugFlags),
        jobField(u"GRIDFILESIN", OptionId::gridFilesIn, &JobRequest::gridFilesIn),
        jobField(u"GRIDJOBNAME", OptionId::gridJobName, &JobRequest::gridJobName),
        jobField(u"GRIDJOBOPTS", OptionId::gridJobOpts, &JobRequest::gridJobOpts),
        jobField(u"JREOPTIONS", OptionId::jreOptions, &JobRequest::jreOptions),
        jobField(u"GRIDPLUGINPATH", OptionId::gridPluginPath, &JobRequest::gridPluginPath),
        jobField(u"GRIDRESULTSDIR", OptionId::gridResultsDir, &JobRequest::gridResultsDir),
        jobField(u"GRIDZELOPTS", OptionId::gridZelOpts, &JobRequest::gridZelOpts),
        jobField(u"GRIDUSER", OptionId::gridUser, &JobRequest::gridUser),
        jobField(u"GRIDWORK", OptionId::gridWork, &JobRequest::gridWork),
        jobField(u"GRIDWORKLOAD", OptionId::gridWorkload, &JobRequest::gridWorkload),
        jobField(u"GRIDWORKREM", OptionId::gridWorkRem, &JobRequest::gridWorkRem),
        FieldCase{u"GRIDPASSWORD", id(OptionId::gridPassword), nullptr,
                  &RequestRecord::gridPasswordOption, kNoAction},
        FieldCase{u"METAPASS", kMetaPass, nullptr, &RequestRecord::metaPassword, kNoAction},
        jobField(u"GRIDSUBMITPGM", OptionId::gridSubmitPgm, &JobRequest::gridSubmitPgm, kSubmitProgram),
        jobField(u"GRIDKILLJOB", OptionId::gridKillJob, &JobRequest::jobSelector, kKillJobs),
        jobField(u"GRIDGETSTATUS", OptionId::gridGetStatus, &JobRequest::jobSelector, kShowStatus),
        jobField(u"GRIDGETRESULTS", OptionId::gridGetResults, &JobRequest::jobSelector, kGetResults),
        jobField(u"GRIDRUNCMD", OptionId::gridRunCmd, &JobRequest::gridRunCmd, kRunCommand)));

TEST_F(AppMainTest, FlagsAndDebugFlags) {
    argv.add(u"GRIDFORCECLEAN", id(OptionId::gridForceClean))
        .add(u"GRIDWAIT", id(OptionId::gridWait))
        .add(u"GRIDLRESTARTOK", id(OptionId::gridLRestartOk))
        .add(u"GRIDDEBUGFLAGS", id(OptionId::gridDebugFlags), {u"all"});
    run();
    ASSERT_TRUE(runtime.recordAtTask);
    EXPECT_EQ(taskRecord().jobRequest.gridForceClean, 1);
    EXPECT_EQ(taskRecord().jobRequest.gridWait, 1);
    EXPECT_EQ(taskRecord().jobRequest.restartMode, kLabelRestartOk);
    // No verbose is given here: the value "all" of GRIDDEBUGFLAGS is what sets the trace level.
    EXPECT_EQ(runtime.log.setLevelCalls, std::vector<std::int32_t>{kLevelTrace});
}

// The early ends: nothing is logged and no task starts.
TEST(AppMainEarlyEnd, FailedPublicationIsReportedAndEndsTheRun) {
    FakeRuntime runtime;
    runtime.publishStatus = qx::kOutOfMemory;
    ArgvBuilder argv;
    EXPECT_EQ(appMain(&runtime.application, argv.set()), 0);
    // The status goes through reportStatus because appMain fetches its logger only after
    // publication, so there is nothing to log with yet.
    EXPECT_EQ(runtime.reportedStatuses, std::vector<StatusCode>{qx::kOutOfMemory});
    EXPECT_EQ(runtime.reportedSeverities, std::vector<std::int64_t>{4});
    EXPECT_TRUE(runtime.log.lines().empty());
    // Publication comes before the pool is made, so this exit has nothing to destroy.
    EXPECT_EQ(runtime.poolsCreated, 0);
    EXPECT_EQ(runtime.tasksStarted, 0);
    EXPECT_EQ(runtime.application.runStatus, qx::kOutOfMemory);
}

TEST(AppMainEarlyEnd, NoLoggerOrNoPoolEndsTheRunQuietly) {
    // One pass without a logger, one without a pool. The runtime is built inside the loop so that
    // each pass starts with fresh counters.
    for (const bool missingLogger : {true, false}) {
        FakeRuntime runtime;
        runtime.hasLogger = !missingLogger;
        // Exactly one of the two is missing in each pass, so the status left behind can be traced
        // to a single cause.
        runtime.hasPool = missingLogger;
        ArgvBuilder argv;
        EXPECT_EQ(appMain(&runtime.application, argv.set()), 0);
        EXPECT_TRUE(runtime.log.lines().empty());
        // Logging is configured only once both logger and pool exist, so neither exit may get that
        // far.
        EXPECT_EQ(runtime.configureCalls, 0);
        EXPECT_EQ(runtime.tasksStarted, 0);
        // Holds for both passes: without a logger no pool is asked for, and without a pool there
        // is none to destroy.
        EXPECT_EQ(runtime.poolsDestroyed, 0);
        // Still a failed run for the shell.
        EXPECT_EQ(runtime.application.runStatus,
                  missingLogger ? qx::kMissingObject : qx::kOutOfMemory);
    }
}

}  // namespace
}  // namespace zeljixo
