// What the node runner makes of a job before it runs it: the log's name, the
// program's command, the work directory.
#include "runtime/grid/node_runner.h"

#include <gtest/gtest.h>

#include "runtime/grid/state_directory.h"
#include "runtime/grid/test_support.h"

namespace qxgrid {
namespace {

using qxgridtest::ScratchDirectory;

// The program's set-up names the log from splitPath's base name and "log";
// the runner must write that very file.
TEST(NodeRunner, TheLogIsNamedByTheFileModulesBaseNameRule) {
    struct Case {
        const char* program;
        const char* log;
    };
    // Only the last extension goes, and a name that starts with its only dot or ends in a dot is
    // kept whole: "archive.tar.gz" gives "archive.tar.log", but "run." gives "run..log".
    for (const Case& c : {Case{"run.sh", "run.log"}, Case{"archive.tar.gz", "archive.tar.log"},
                          Case{"run.", "run..log"}, Case{"run..", "run...log"}, Case{".profile", ".profile.log"},
                          Case{"Makefile", "Makefile.log"}, Case{"\xed\x94\x84\xeb\xa1\x9c.py", "\xed\x94\x84\xeb\xa1\x9c.log"}}) {
        JobArguments arguments;
        arguments.program = c.program;
        EXPECT_EQ(logFileNameFor(arguments), c.log) << c.program;
    }
    JobArguments command;
    command.command = "echo hi";
    EXPECT_EQ(logFileNameFor(command), "runcmd.log");
}

TEST(NodeRunner, TheProgramGetsItsOptionsAsTheShellWouldSplitThem) {
    NodeJob job;
    // The batch command and its own arguments come first, then the program's path below the run
    // directory, then the job's options.
    job.file.batchCommand = "/bin/sh";
    job.file.batchArguments = {"-e"};
    job.arguments.program = "report.sh";
    job.arguments.commandArguments = " -title 'Q1 2026' -out \"a b\" c\\ d";
    std::string error;
    const auto command = programCommand(job, "/w/d", &error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(*command, (std::vector<std::string>{"/bin/sh", "-e", "/w/d/report.sh", "-title", "Q1 2026", "-out",
                                                  "a b", "c d"}));
    // An unclosed quote gives no command at all, not one with the words split so far.
    job.arguments.commandArguments = " -title 'unfinished";
    EXPECT_FALSE(programCommand(job, "/w/d", &error));
    EXPECT_NE(error.find("quote"), std::string::npos) << error;
}

TEST(NodeRunner, ARelativeWorkDirectoryIsTakenFromTheSubmittersDirectory) {
    ScratchDirectory scratch;
    const std::string root = scratch.path().string();
    std::string id;
    // The claim returns an error, so false means success; it also fills in the id that the job
    // file's path is made from.
    ASSERT_FALSE(claimJobId(root, id));
    JobFile file;
    // The work directory stands in two layers of quotes, and both must be gone before it is joined
    // to the submitter's directory.
    file.argumentText = "ZELBATCHZELPGM:a.sh,\"ZELBATCHWRKDIR:'work/me/ZELJIXO-x'\"";
    file.submitDirectory = "/home/me/project";
    ASSERT_FALSE(writeFileAtomically(jobFilePath(root, id), formatJobFile(file)));
    std::string error;
    std::optional<NodeJob> job = readNodeJob(root, id, &error);
    ASSERT_TRUE(job) << error;
    EXPECT_EQ(job->arguments.workDirectory, "/home/me/project/work/me/ZELJIXO-x");

    // With no submitter's directory there is nothing to take the relative path from, so reading
    // the job fails rather than falling back on the runner's own current directory.
    file.submitDirectory.clear();
    ASSERT_FALSE(writeFileAtomically(jobFilePath(root, id), formatJobFile(file)));
    EXPECT_FALSE(readNodeJob(root, id, &error));
    EXPECT_NE(error.find("relative"), std::string::npos) << error;
}

}  // namespace
}  // namespace qxgrid
