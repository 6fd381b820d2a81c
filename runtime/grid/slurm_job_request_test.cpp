/*
 * Checks how the batch script, the partition list and the output path are built. The script is run
 * by a real /bin/sh with a small script as the runner, so its quoting is judged by what arrives;
 * the other two are compared as text.
 */
#include "runtime/grid/slurm_job_request.h"

#include <gtest/gtest.h>

#include "runtime/grid/test_support.h"

namespace qxgrid {
namespace {

using qxgridtest::contentOf;
using qxgridtest::ScratchDirectory;
using qxgridtest::writeFile;
namespace fs = std::filesystem;

TEST(SlurmBatchScript, HandsTheShellExactlyThePathsWithDescriptorFourClosed) {
    // The "runner" prints its arguments and whether descriptor 4 is open.
    ScratchDirectory scratch;
    // The quote and blanks in this name, like the $HOME, backquotes and quote in the arguments
    // below, would be changed or split by the shell if they were not quoted.
    const fs::path runner = scratch.path() / "it's a runner";
    writeFile(runner, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\n"
                      "if { true >&4; } 2>/dev/null; then echo open; else echo closed; fi\n");
    fs::permissions(runner, fs::perms::owner_all);
    const fs::path script = scratch.path() / "job.sh";
    writeFile(script, batchScriptFor(runner.string(), "/state dir/$HOME/`x`", "local-1'2"));
    const fs::path output = scratch.path() / "out";
    // Descriptor 4 is opened for the shell first, so that "closed" in the output shows that the
    // script closed it and not that it was never open.
    const std::string command = "/bin/sh '" + script.string() + "' 4>/dev/null > '" + output.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(contentOf(output), "[/state dir/$HOME/`x`]\n[local-1'2]\nclosed\n");
}

// A name after the server's own counts as asked for even when the server has it too:
// "batch,long,long" gives long, while "batch,long" falls back to the first, batch.
TEST(SlurmBatchScript, TheServersOwnWorkloadsComeFirstInTheList) {
    const std::vector<std::string> server{"batch", "long"};
    const struct {
        const char* list;
        std::vector<std::string> server;
        const char* partitions;
    } cases[] = {
        {"batch,long", server, "batch"},
        {"batch,long,long", server, "long"},
        {"batch,long,gpu,gpu,long", server, "gpu,long"},
        {"gpu", {}, "gpu"},
        {"", {}, ""},
        {"long,batch", server, "long,batch"},  // not the server's list: all of it was asked for
        {"batch,,long,", server, "batch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(partitionsFor(c.list, c.server), c.partitions);
    }
}

TEST(SlurmBatchScript, APercentInTheOutputPathIsNoPattern) {
    EXPECT_EQ(outputPathFor("/home/a%jb/runner.log"), "/home/a%%jb/runner.log");
    EXPECT_EQ(outputPathFor("/plain"), "/plain");
}

}  // namespace
}  // namespace qxgrid
