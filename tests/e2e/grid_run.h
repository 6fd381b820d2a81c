// What the end-to-end tests of the grid actions share: a user's world in a
// temporary directory (a home, a shared work directory, the grid's state),
// the program run in it, and reading what the jobs left on disk.
//
// The grid is the embedded local grid, or, when ZELJIXO_TEST_GRID is
// "slurm", the Slurm cluster that SLURM_CONF names (tools/slurm-cluster.sh
// starts one) behind examples/slurm-grid-definition.xml: the same tests run
// on both.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/temp_dir.h"

namespace zeljixo::test {

inline const std::string kLocalGrid = "ZelApp - Local Grid";
inline const std::string kSlurmGrid = "ZelApp - Slurm";

// The grid the tests run on.
struct TestGrid {
    bool slurm = false;
    std::string appServer;                     // for -GRIDAPPSERVER
    std::optional<std::filesystem::path> definition;  // for -METAPROFILE; the default one when empty
};
const TestGrid& testGrid();
inline const std::string kGridBanner =
    " \n"
    "Zeljixo Utility Version 9.30 (build date: Sep  9 2011)\n"
    "Copyright (C) 2011-2026 The zeljixo developers. All rights reserved.\n";

class GridWorld {
public:
    GridWorld();

    const std::filesystem::path& root() const { return directory_.path(); }
    std::filesystem::path work() const { return root() / "work"; }
    std::filesystem::path home() const { return root() / "home"; }
    std::filesystem::path state() const { return root() / "grid-state"; }
    // The user directory below the work directory.
    std::filesystem::path userDirectory() const;

    // zeljixo with -GRIDAPPSERVER and -GRIDWORK of this world (and the test
    // grid's -METAPROFILE) before the arguments given, run in root().
    RunResult run(const std::vector<std::string>& arguments,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // The same without the two options.
    RunResult runBare(const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    RunOptions options(const std::vector<std::string>& arguments) const;
    // The arguments that run() puts first, and those without -GRIDWORK.
    std::vector<std::string> gridArguments() const;
    std::vector<std::string> serverArguments() const;

    // Writes an executable script into root().
    std::filesystem::path script(const std::string& name, const std::string& body) const;
    // Writes the script and submits it, with the extra arguments after it.
    RunResult submit(const std::string& name, const std::string& body,
                     const std::vector<std::string>& extra = {}) const;
    // A job directory in the user directory with the markers given, as the
    // grid side would leave it.
    std::filesystem::path layOut(const std::string& name, const std::vector<std::string>& markers) const;
    // The same in another user directory.
    static std::filesystem::path layOutIn(const std::filesystem::path& userDirectory, const std::string& name,
                                          const std::vector<std::string>& markers);

    // A run without the rights of this test's user over what it made: as
    // root, the program runs as nobody (through setpriv), whose home and
    // grid state are its own; otherwise as this user, after the test took
    // its own rights away. run() as well, with this world's options.
    RunResult runUnprivileged(const std::vector<std::string>& arguments) const;
    // The user directory of the unprivileged run.
    std::filesystem::path unprivilegedUserDirectory() const;
    static bool runsAsNobody();

private:
    TempDir directory_;
};

// The output after the banner.
std::string afterGridBanner(const RunResult& result);
// The value of the "Job ID:" line, the job directory and the log file.
std::string jobIdOf(const RunResult& result);
std::filesystem::path jobDirectoryOf(const RunResult& result);
std::filesystem::path jobLogOf(const RunResult& result);

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& directory);
// Waits up to the time-out for the condition; true when it held. The time-out
// is generous: it only counts when something is wrong, and a machine busy
// with a parallel build can take seconds to start a job.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));
// The first name in the directory with that prefix, if any.
std::optional<std::string> nameStartingWith(const std::filesystem::path& directory, const std::string& prefix);
std::string fileText(const std::filesystem::path& path);
std::vector<std::string> linesOf(const std::string& text);
// Whether the directory holds an entry whose name begins with the prefix.
bool hasMarker(const std::filesystem::path& directory, const std::string& prefix);

}  // namespace zeljixo::test
