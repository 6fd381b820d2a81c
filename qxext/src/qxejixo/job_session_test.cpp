// Opening and closing the grid job session.
#include "qxext/src/qxejixo/job_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "kernelapi/kernel_pointer.h"
#include "qxext/src/qxejixo/service_log.h"
#include "qxext/src/qxejixo/testing/service_harness.h"

namespace zeljixo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ServiceHarness;

// Runs the opening and release against a harness that stands in for the modules and records loads,
// calls and log lines. The fixture holds one zero-filled set of records; table-driven tests build
// a separate harness and records for each case, so that logs and counters start afresh. The tests
// cover the order of the steps, the status and log lines of failures at each stage, and which
// texts are shared or copied. Nothing is released automatically, so a test that opens a session
// also releases it.
class JobSessionTest : public ::testing::Test {
protected:
    StatusCode open() { return getGridInfoFromMetadata(&harness.request(), &session, &connect, &spec); }
    void release() { releaseJobSession(&session, &connect, &spec); }

    // Reads a value back from the kernel, so a test sees what was really stored and not just that
    // the setter was called. An unset name gives a marker text that no expected value equals.
    std::u16string namedText(std::u16string_view name) {
        QxKernel* kernel = globalKernel();
        // Zero-filled so that the text ends properly even when the value was stored without a
        // terminator, as the options are.
        std::array<char16_t, 256> value{};
        // The size goes in as bytes: 256 units make 512.
        std::int64_t size = sizeof value;
        if (kernel->getNamedValue(kernel, name.data(), static_cast<std::int64_t>(name.size()), kValueText,
                                  value.data(), &size) != 0)
            return u"<unset>";
        return std::u16string(value.data());
    }

    ServiceHarness harness;
    JobSession session{};
    QxGridConnectInfo connect{};
    QxGridJobSpec spec{};
};

TEST_F(JobSessionTest, OpensConnectedAndCopiesTheServerValuesUnread) {
    ASSERT_EQ(open(), 0u) << harness.logDump();
    EXPECT_NE(session.gridSession, nullptr);
    EXPECT_EQ(session.fileCallContext.context, harness.request().taskContext);
    EXPECT_EQ(harness.grid.appServerAsked, u"ZelApp - Test");
    // The literal sizes pin the record layouts, so a field added or widened in one of these
    // structures fails here.
    EXPECT_EQ(connect.size, 120u);
    EXPECT_EQ(spec.specSize, 168u);
    EXPECT_EQ(session.serverInfo.size, 176u);
    EXPECT_EQ(std::memcmp(connect.connection, testing::kFakeConnection, sizeof connect.connection), 0);
    EXPECT_EQ(connect.connectionWord, testing::kFakeConnectionWord);
    EXPECT_EQ(connect.reserved44, 0u) << "bytes 44-47 are not copied";
    EXPECT_EQ(std::memcmp(connect.connection80, testing::kFakeConnection80, sizeof connect.connection80), 0);
    EXPECT_EQ(connect.reserved96, 0u);
    EXPECT_EQ(std::memcmp(connect.connection104, testing::kFakeConnection96, sizeof connect.connection104), 0);
    // Pointers are compared, not contents: the job record must refer to the server information's
    // own memory, or the release would take the text for a separate allocation.
    EXPECT_EQ(spec.workloadList.text, session.serverInfo.workloads.text);
    EXPECT_EQ(spec.serverText.text, session.serverInfo.serverText.text);
    // The request gives no credentials here, so the connection gets those of the server
    // information.
    EXPECT_EQ(harness.grid.connectUser, u"grid-user");
    EXPECT_EQ(harness.grid.connectPassword, u"grid-secret");
    EXPECT_THAT(harness.modulesLoaded, ElementsAre(u"qxioe", u"qxegrid"));
    EXPECT_THAT(harness.logTexts(), ElementsAre("qxejixo.getGridInfoFromMetadata: Enter",
                                                "qxejixo.getGridInfoFromMetadata: Exit, status=0x0"));
    release();
    // The order matters as much as the calls: the session is disconnected and the information
    // freed while the module is still held.
    EXPECT_THAT(harness.grid.calls, ElementsAre("getServerInfo", "connect", "disconnect", "freeServerInfo",
                                                "release"));
    EXPECT_EQ(harness.files.released, 1);
}

TEST_F(JobSessionTest, TheOptionsThatEveryActionNeedsAreTestedInOrder) {
    const struct {
        const char* what;
        bool dropAppServer;
        bool emptyWork;
        StatusCode status;
        const char* message;
    } cases[] = {
        {"no application server", true, false, 0x82FFD81A, "The Zel Application Server name is missing or invalid."},
        {"an empty GRIDWORK", false, true, 0x82FFD81B,
         "The GRIDWORK shared filesystem location is not specified or specifies an invalid location."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A harness per case keeps the log and the release count of one case out of the next.
        ServiceHarness local;
        JobSession s{};
        QxGridConnectInfo ci{};
        QxGridJobSpec js{};
        if (c.dropAppServer) local.request().gridAppServer = local.text("");
        if (c.emptyWork) local.request().gridWork = local.text("");
        EXPECT_EQ(getGridInfoFromMetadata(&local.request(), &s, &ci, &js), c.status);
        EXPECT_THAT(local.log(), ElementsAre(testing::LogLine{"ERROR", c.message}));
        // The file module is loaded before the options are tested, so it is present on these
        // failures and must be released exactly once.
        EXPECT_NE(s.fileModule, nullptr);
        EXPECT_EQ(s.gridModule, nullptr);
        // Passing null for the other two records checks that the session is released without them.
        releaseJobSession(&s, nullptr, nullptr);
        EXPECT_EQ(s.fileModule, nullptr);
        EXPECT_EQ(local.files.released, 1);
        EXPECT_TRUE(local.grid.calls.empty());
    }
}

TEST_F(JobSessionTest, MissingModulesEndTheOpeningWithTheirCodes) {
    harness.fileModuleLoadable = false;
    // With no module loaded, the release that follows has a request but nothing to give back.
    EXPECT_EQ(open(), 0x82FFD820u);
    EXPECT_EQ(session.fileModule, nullptr);
    release();

    ServiceHarness local;
    local.gridModuleLoadable = false;
    local.request().gridPluginPath = local.text("/opt/plugins");
    JobSession s{};
    QxGridConnectInfo ci{};
    QxGridJobSpec js{};
    EXPECT_EQ(getGridInfoFromMetadata(&local.request(), &s, &ci, &js), 0x82FFD81Fu);
    EXPECT_TRUE(local.logTexts().empty()) << "no trace and no message of its own";
    // The named values of the options given are set before the grid module loads.
    EXPECT_EQ(namedText(u"OSENV.ZELGRIDPLUGINPATH"), u"/opt/plugins");
    // Only the file module was loaded, so the grid part of the release must be skipped on a null
    // module.
    releaseJobSession(&s, &ci, &js);
    EXPECT_EQ(local.files.released, 1);
}

TEST_F(JobSessionTest, GridOptionsBecomeNamedValues) {
    harness.request().gridPluginPath = harness.text("/plug/in");
    harness.request().gridDebugFlags = harness.text("all");
    harness.request().jreOptions = harness.text("-Xmx1g -Dfile=é");
    ASSERT_EQ(open(), 0u);
    EXPECT_EQ(namedText(u"OSENV.ZELGRIDPLUGINPATH"), u"/plug/in");
    EXPECT_EQ(namedText(u"OSENV.ZEL_GRID_DEBUG"), u"all");
    // The JRE options are traced before the grid module is loaded, and therefore before the enter
    // trace, which makes this the first DEBUG line.
    EXPECT_EQ(harness.logTexts("DEBUG").front(), "Setting JREOPTIONS to -Xmx1g -Dfile=é");
    QxKernel* kernel = globalKernel();
    const char* bytes = nullptr;
    std::int64_t size = sizeof bytes;
    // The name has 16 units, and the value is read as a pointer, so the size passed is that of a
    // pointer. The test checks that the value exists, not what the bytes are.
    ASSERT_EQ(kernel->getNamedValue(kernel, u"QXJNI.JREOPTIONS", 16, kValuePointer, &bytes, &size), 0u);
    release();
}

TEST_F(JobSessionTest, ATextOptionIsSetWithTheByteCountOfItsLength) {
    // Ten units of a longer text: the value set holds the ten, 20 bytes.
    static const char16_t path[] = u"/opt/grid/plugins";
    harness.request().gridPluginPath = {path, 10};
    ASSERT_EQ(open(), 0u);
    // A size of 10 bytes would have stored five units, "/opt/", and ignoring the length would have
    // stored all 17 units of the path.
    EXPECT_EQ(namedText(u"OSENV.ZELGRIDPLUGINPATH"), u"/opt/grid/");
    release();
}

TEST_F(JobSessionTest, ANamedValueThatCannotBeSetEndsTheOpeningUnderItsOwnCode) {
    const struct {
        const char16_t* name;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*give)(ServiceHarness&);
    } cases[] = {
        {u"OSENV.ZELGRIDPLUGINPATH", [](ServiceHarness& h) { h.request().gridPluginPath = h.text("/p"); }},
        {u"OSENV.ZEL_GRID_DEBUG", [](ServiceHarness& h) { h.request().gridDebugFlags = h.text("all"); }},
        {u"QXJNI.JREOPTIONS", [](ServiceHarness& h) { h.request().jreOptions = h.text("-Xmx1g"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ServiceHarness::utf8(c.name));
        ServiceHarness local;
        // Each case gives a single option, so the setters of the others return early and the
        // failure can only come from the one named.
        c.give(local);
        local.namedValueToFail = c.name;
        local.namedValueStatus = qx::kServiceUnavailable;
        JobSession s{};
        QxGridConnectInfo ci{};
        QxGridJobSpec js{};
        EXPECT_EQ(getGridInfoFromMetadata(&local.request(), &s, &ci, &js), qx::kServiceUnavailable);
        // Filtered by level because the JRE case also writes its DEBUG trace before the value is
        // set. The message follows from the status itself, as the setter logs no text of its own.
        EXPECT_THAT(local.logTexts("ERROR"), ElementsAre("The requested service is not available in this build."));
        EXPECT_EQ(s.gridModule, nullptr);
        releaseJobSession(&s, &ci, &js);
    }
}

TEST_F(JobSessionTest, JreOptionsThatCannotBeConvertedEndTheOpeningAfterTheirTrace) {
    harness.request().jreOptions = harness.text("-Xmx1g");
    // The trace's terminated copy is made; the converted bytes are not.
    harness.failAllocationsAfter(1);
    EXPECT_NE(open(), 0u);
    // Neither enter nor exit trace appears, since the conversion fails before the grid module is
    // loaded.
    EXPECT_THAT(harness.logTexts(), ElementsAre("Setting JREOPTIONS to -Xmx1g"));
    EXPECT_EQ(session.gridModule, nullptr);
    release();
}

TEST_F(JobSessionTest, AWorkloadTheDefinitionDoesNotKnowIsWarnedAboutAndStillGoes) {
    const struct {
        const char* workload;
        // The whole requested text must be found in the list, so "Normal" is warned about although
        // "norm" is accepted.
        bool warned;
    } cases[] = {{"norm", false}, {"long", false}, {"Normal", true}, {"", false}, {"huge", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workload);
        ServiceHarness local;
        local.request().gridWorkload = local.text(c.workload);
        JobSession s{};
        QxGridConnectInfo ci{};
        QxGridJobSpec js{};
        // The opening has to succeed in the warned cases too; the warning does not change the
        // status.
        ASSERT_EQ(getGridInfoFromMetadata(&local.request(), &s, &ci, &js), 0u);
        const std::string warning =
            std::string("Workload value \"") + c.workload + "\" does not exist in the Zel Metadata Repository.";
        // Comparing whole lists means a warned case must have this warning as its single INFO
        // line, and an accepted case must not.
        EXPECT_EQ(local.logTexts("INFO") == std::vector<std::string>{warning}, c.warned) << local.logDump();
        releaseJobSession(&s, &ci, &js);
    }
}

TEST_F(JobSessionTest, CommandLineCredentialsReplaceTheServersAndOnlyTheirCopiesAreFreed) {
    // Only the user is given, so one opening shows both outcomes: a replaced user and a password
    // still shared with the server information.
    harness.request().gridUser = harness.text("alice");
    ASSERT_EQ(open(), 0u);
    EXPECT_EQ(harness.grid.connectUser, u"alice");
    EXPECT_EQ(harness.grid.connectPassword, u"grid-secret");
    EXPECT_NE(connect.user.text, harness.request().gridUser.text) << "a pool copy";
    EXPECT_EQ(connect.password.text, session.serverInfo.password.text);
    release();
    EXPECT_EQ(connect.user.text, nullptr);
    // The release zero-fills both records, size fields included, so they must be set up again
    // before further use.
    EXPECT_EQ(connect.size, 0u);
    EXPECT_EQ(spec.specSize, 0u);
}

TEST_F(JobSessionTest, AFailedServerQueryShowsInTheExitTraceAndStopsBeforeConnecting) {
    harness.grid.serverInfoStatus = qx::kGridServerUnknown;
    EXPECT_EQ(open(), qx::kGridServerUnknown);
    // The opening itself writes only the first and last lines on this path; the middle one, with
    // the server's name, is recorded during the query.
    EXPECT_THAT(harness.logTexts(),
                ElementsAre("qxejixo.getGridInfoFromMetadata: Enter",
                            HasSubstr("ZelApp - Test"),
                            "qxejixo.getGridInfoFromMetadata: Exit, status=0x80bfea03"));
    EXPECT_THAT(harness.grid.calls, ElementsAre("getServerInfo"));
    release();
    // The server information is freed although the query failed, and there is no disconnect
    // because no session was made.
    EXPECT_THAT(harness.grid.calls, ElementsAre("getServerInfo", "freeServerInfo", "release"));
}

TEST_F(JobSessionTest, AFailedConnectShowsOnlyInTheStatus) {
    harness.grid.connectStatus = qx::kGridBadRequest;
    EXPECT_EQ(open(), qx::kGridBadRequest);
    const auto texts = harness.logTexts();
    // Enter, Exit and one line recorded during the connect. The exit trace is written before
    // connecting, which is why it reports 0x0 although the opening returns an error.
    ASSERT_EQ(texts.size(), 3u) << harness.logDump();
    EXPECT_EQ(texts[1], "qxejixo.getGridInfoFromMetadata: Exit, status=0x0");
    EXPECT_EQ(session.gridSession, nullptr);
    release();
}

TEST_F(JobSessionTest, ACredentialCopyThatCannotBeMadeFailsTheOpening) {
    // With no user given, the user override returns without allocating, so the password copy is
    // the first allocation and the one that fails.
    harness.request().gridPassword = harness.text("pw");
    // The module and the scan of the options use no pool memory before the copy.
    harness.failAllocationsAfter(0);
    EXPECT_EQ(open(), qx::kOutOfMemory);
    EXPECT_EQ(harness.logTexts().back(), "qxejixo.getGridInfoFromMetadata: Exit, status=0x803fc002");
    // The failed copy ends the opening before the connect call, so the server's own password is
    // not used in place of the one given.
    EXPECT_EQ(std::count(harness.grid.calls.begin(), harness.grid.calls.end(), "connect"), 0);
    release();
}

TEST_F(JobSessionTest, ReleaseIsSafeOnAnEmptySessionAndTwice) {
    // The session has no request yet, so this returns at the first test.
    releaseJobSession(&session, &connect, &spec);
    releaseJobSession(nullptr, nullptr, nullptr);
    ASSERT_EQ(open(), 0u);
    release();
    // The first release cleared both module pointers and emptied the records, so this one finds
    // nothing left and the counts below stay at 1.
    release();
    EXPECT_EQ(harness.grid.released, 1);
    EXPECT_EQ(harness.files.released, 1);
}

}  // namespace
}  // namespace zeljixo
