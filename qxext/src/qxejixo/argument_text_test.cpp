// The grid argument text that the set-up hands to the grid: each piece in
// its place for each kind of job and option.
#include "qxext/src/qxejixo/argument_text.h"

#include <gtest/gtest.h>

#include <string>

#include "qxext/src/qxejixo/testing/open_session.h"
#include "qxext/src/qxejixo/testing/service_harness.h"

namespace zeljixo {
namespace {

using testing::jobDirectoryName;
using testing::makeFile;
using testing::OpenSession;
using testing::ServiceHarness;

// One row: the request's settings and the argument text they must give. A null pointer leaves the
// request's field alone, which is not the same as an empty string: zelOptions "" still gives
// ",ZELCOMMANDARG: ", while null without batch options gives no such piece.
struct ArgumentCase {
    const char* what;
    const char* command = nullptr;  // null: a program job ("prog.sh")
    std::int32_t restart = kNoRestart;
    const char* stageCommand = nullptr;
    const char* stageHost = nullptr;
    // Must not be null, because a std::string is built from it; empty stands for a server without
    // options.
    const char* batchOptions = "";  // the grid server's
    const char* zelOptions = nullptr;
    const char* workRemote = nullptr;
    // "{dir}" stands for the job directory's path, "{name}" for its name.
    std::string expected;
};

// The search starts again from the beginning after each replacement, so it ends only as long as
// neither value contains its own key. "{dir}" is done first.
std::string expand(std::string text, const std::string& directory, const std::string& name) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", directory}, {"{name}", name}})
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

// Each row gets a harness of its own, so nothing set for one row reaches the next. The expected
// text is expanded only after the set-up, when the session knows its job directory.
TEST(ArgumentText, EachPieceComesInItsPlaceForEachKindOfJobAndOption) {
    // Shared by the rows without workRemote, where the work directory is the session's own job
    // directory. The double quotes enclose the keyword and its value, the single quotes the value
    // alone.
    const std::string workDirectory = R"(,ZELWANTJOBINFO:1,"ZELBATCHWRKDIR:'{dir}'")";
    const std::string program = "ZELBATCHZELPGM:prog.sh" + workDirectory;
    // The pieces have a fixed order: the job, ZELWANTJOBINFO, the work directory, restart,
    // staging, options. Most rows set one thing; the two rows with everything catch a piece that
    // is right alone but misplaced among the others.
    const ArgumentCase cases[] = {
        {.what = "a program", .expected = program},
        {.what = "a command", .command = "echo hi", .expected = R"("ZELRUNCOMMAND:'echo hi'")" + workDirectory},
        {.what = "a command in parentheses",
         .command = "(echo hi; exit 3)",
         .expected = R"("ZELRUNCOMMAND:'echo hi; exit 3'")" + workDirectory},
        {.what = "two parenthesised groups lose only the outer units",
         .command = "(a) (b)",
         .expected = R"("ZELRUNCOMMAND:'a) (b'")" + workDirectory},
        {.what = "an opening parenthesis alone stays",
         .command = "(a",
         .expected = R"("ZELRUNCOMMAND:'(a'")" + workDirectory},
        {.what = "a lone parenthesis stays", .command = "(", .expected = R"("ZELRUNCOMMAND:'('")" + workDirectory},
        {.what = "restart", .restart = kRestartOk, .expected = program + ",ZELCHKRESTART:1"},
        {.what = "restart from a label", .restart = kLabelRestartOk, .expected = program + ",ZELCHKRESTART:2"},
        {.what = "another restart value adds no piece", .restart = 3, .expected = program},
        {.what = "staging through a stage host",
         .stageCommand = "scp",
         .stageHost = "stager",
         .expected = program + ",ZELDAEMONHOST:stager,ZELSTAGECMD:scp,ZELJOBDIR:{name}"},
        {.what = "staging without a stage host names this host",
         .stageCommand = "rcp",
         .expected = program + ",ZELDAEMONHOST:node1.example.com,ZELSTAGECMD:rcp,ZELJOBDIR:{name}"},
        {.what = "the server's batch options", .batchOptions = "-b 1", .expected = program + ",ZELCOMMANDARG: -b 1"},
        {.what = "GRIDZELOPTS in parentheses",
         .zelOptions = "(-x -y)",
         .expected = program + ",ZELCOMMANDARG: -x -y"},
        {.what = "GRIDZELOPTS opened but not closed",
         .zelOptions = "(-x",
         .expected = program + ",ZELCOMMANDARG: (-x"},
        {.what = "both options, the server's first",
         .batchOptions = "-b 1",
         .zelOptions = "-x",
         .expected = program + ",ZELCOMMANDARG: -b 1 -x"},
        {.what = "GRIDZELOPTS given empty", .zelOptions = "", .expected = program + ",ZELCOMMANDARG: "},
        {.what = "a command never gets the options",
         .command = "date",
         .batchOptions = "-b 1",
         .zelOptions = "-x",
         .expected = R"("ZELRUNCOMMAND:'date'")" + workDirectory},
        {.what = "GRIDWORKREM with slashes",
         .workRemote = "/remote/work",
         .expected = R"(ZELBATCHZELPGM:prog.sh,ZELWANTJOBINFO:1,"ZELBATCHWRKDIR:'/remote/work/tester/{name}'")"},
        {.what = "GRIDWORKREM without a slash",
         .workRemote = R"(D:\grid)",
         .expected = R"(ZELBATCHZELPGM:prog.sh,ZELWANTJOBINFO:1,"ZELBATCHWRKDIR:'D:\grid\tester\{name}'")"},
        {.what = "one slash anywhere makes both separators slashes",
         .workRemote = R"(C:\grid/x)",
         .expected = R"(ZELBATCHZELPGM:prog.sh,ZELWANTJOBINFO:1,"ZELBATCHWRKDIR:'C:\grid/x/tester/{name}'")"},
        {.what = "GRIDWORKREM ending in a separator is not normalised",
         .workRemote = "/remote/",
         .expected = R"(ZELBATCHZELPGM:prog.sh,ZELWANTJOBINFO:1,"ZELBATCHWRKDIR:'/remote//tester/{name}'")"},
        {.what = "everything, in order",
         .restart = kRestartOk,
         .stageCommand = "scp",
         .stageHost = "stager",
         .batchOptions = "-b",
         .zelOptions = "(-x)",
         .workRemote = "/r",
         .expected = R"(ZELBATCHZELPGM:prog.sh,ZELWANTJOBINFO:1,"ZELBATCHWRKDIR:'/r/tester/{name}'")"
                     ",ZELCHKRESTART:1,ZELDAEMONHOST:stager,ZELSTAGECMD:scp,ZELJOBDIR:{name},ZELCOMMANDARG: -b -x"},
        {.what = "a command with everything",
         .command = "(make all)",
         .restart = kLabelRestartOk,
         .stageCommand = "scp",
         .zelOptions = "-x",
         .workRemote = R"(\\share\w)",
         .expected = R"("ZELRUNCOMMAND:'make all'",ZELWANTJOBINFO:1,"ZELBATCHWRKDIR:'\\share\w\tester\{name}'")"
                     ",ZELCHKRESTART:2,ZELDAEMONHOST:node1.example.com,ZELSTAGECMD:scp,ZELJOBDIR:{name}"},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness harness;
        JobRequest& request = harness.request();
        // One of the two job fields is set, never both. The program is given by its path, yet the
        // text carries the name alone, "prog.sh".
        if (c.command != nullptr) {
            request.gridRunCmd = harness.text(c.command);
        } else {
            request.gridSubmitPgm = harness.text(makeFile(harness, "prog.sh").string());
        }
        request.restartMode = c.restart;
        if (c.stageCommand != nullptr) request.gridStageCmd = harness.text(c.stageCommand);
        if (c.stageHost != nullptr) request.gridStageHost = harness.text(c.stageHost);
        if (c.zelOptions != nullptr) request.gridZelOpts = harness.text(c.zelOptions);
        if (c.workRemote != nullptr) request.gridWorkRem = harness.text(c.workRemote);
        // Copied character by character, which is enough for the plain ASCII options of these
        // rows.
        const std::string batch = c.batchOptions;
        harness.grid.batchOptions.assign(batch.begin(), batch.end());
        // The request and the grid's options must be complete before setUp, which builds the
        // argument text from them; a later change would not show in it.
        OpenSession open(harness);
        ASSERT_EQ(open.setUp(), 0u) << harness.logDump();

        // A program's directory is named after the file without its extension, prog.sh giving
        // "prog"; a command's directory carries the fixed word RUNCMD.
        const std::string name = jobDirectoryName(harness, c.command ? "RUNCMD" : "prog");
        EXPECT_EQ(ServiceHarness::utf8(open.spec.argumentText),
                  expand(c.expected, ServiceHarness::utf8(open.session.jobDirectory), name));
        // The length leaves the terminator out, so it is the unit at that index, one past the text
        // compared above.
        EXPECT_EQ(open.spec.argumentText.text[open.spec.argumentText.length], u'\0');
        // The flag follows any value but kNoRestart: the row with restart 3 expects
        // kJobSpecRestart although its text has no ZELCHKRESTART piece.
        EXPECT_EQ(open.spec.specFlags,
                  kJobSpecHasArguments | (c.restart != kNoRestart ? kJobSpecRestart : 0u));
    }
}

}  // namespace
}  // namespace zeljixo
