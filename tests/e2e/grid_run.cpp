/*
 * Builds the command lines and environments for starting the program, then reads back what it
 * printed and what its jobs left on disk. A GridWorld call puts the server and work arguments in
 * front of the test's own and passes them through options(), which points the home and grid state
 * below the temporary root. The free functions take the job id and paths out of the captured
 * output by pattern, and list or poll the job directories. The grid comes from the environment at
 * the first testGrid() call and stays fixed for the process.
 */
#include "tests/e2e/grid_run.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/e2e/user_run.h"
#include "tests/support/scratch.h"

namespace zeljixo::test {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = ZELJIXO_PROGRAM;

// Gives the first capture group of the first match, or an empty string when nothing matches, so a
// job id or path that was not printed reaches the caller as an empty value.
std::string lineValue(const RunResult& result, const std::regex& pattern) {
    std::smatch match;
    if (std::regex_search(result.standardOutput, match, pattern)) return match[1];
    return {};
}

// Goes by the effective user id. Where it has no passwd entry, the number itself is the name: id
// 1234 gives "1234".
std::string currentUser() {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    return std::to_string(::geteuid());
}

TestGrid chosenGrid() {
    const char* chosen = std::getenv("ZELJIXO_TEST_GRID");
    // The null check has to come first, because a string_view cannot be built from a null pointer.
    // Unset, or any value but exactly "slurm", leads to the local grid.
    if (chosen && std::string_view(chosen) == "slurm") return {true, kSlurmGrid, fs::path(ZELJIXO_SLURM_DEFINITION)};
    return {false, kLocalGrid, std::nullopt};
}

}  // namespace

const TestGrid& testGrid() {
    static const TestGrid grid = chosenGrid();
    return grid;
}

GridWorld::GridWorld() {
    fs::create_directories(work());
    fs::create_directories(home());
}

fs::path GridWorld::userDirectory() const { return work() / currentUser(); }

RunOptions GridWorld::options(const std::vector<std::string>& arguments) const {
    RunOptions options;
    options.arguments = arguments;
    options.programName = "zeljixo";
    options.workingDirectory = root();
    // These entries must be made before the assignments below: LC_ALL is in this list too, and the
    // loop would otherwise wipe the locale set for the run.
    for (const char* name : {"QXMK", "QXPATH", "QXDEBUG", "QX_RTRACE_ON", "LC_ALL", "LC_MESSAGES", "LANG",
                             "XDG_STATE_HOME"})
        options.environment[name] = std::nullopt;
    options.environment["LC_ALL"] = "C.UTF-8";
    options.environment["HOME"] = home().string();
    options.environment["ZELJIXO_GRID_STATE"] = state().string();
    return options;
}

RunResult GridWorld::runBare(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) const {
    RunOptions runOptions = options(arguments);
    runOptions.timeout = timeout;
    return runProgram(kProgram, runOptions);
}

std::vector<std::string> GridWorld::serverArguments() const {
    std::vector<std::string> all{"-GRIDAPPSERVER", testGrid().appServer};
    // Only a grid with its own definition adds this pair; the local grid gets just the server
    // name.
    if (testGrid().definition) all.insert(all.end(), {"-METAPROFILE", testGrid().definition->string()});
    return all;
}

std::vector<std::string> GridWorld::gridArguments() const {
    std::vector<std::string> all = serverArguments();
    all.insert(all.end(), {"-GRIDWORK", work().string()});
    return all;
}

RunResult GridWorld::run(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) const {
    std::vector<std::string> all = gridArguments();
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runBare(all, timeout);
}

bool GridWorld::runsAsNobody() { return canRunAsAnotherUser(); }

fs::path GridWorld::unprivilegedUserDirectory() const {
    return runsAsNobody() ? work() / "nobody" : userDirectory();
}

// Names the local grid directly, whatever testGrid() has chosen.
RunResult GridWorld::runUnprivileged(const std::vector<std::string>& arguments) const {
    std::vector<std::string> all{"-GRIDAPPSERVER", kLocalGrid, "-GRIDWORK", work().string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    if (!runsAsNobody()) return runBare(all);
    const fs::path home = root() / "nobody-home";
    const fs::path state = root() / "nobody-state";
    // The directories are made by this test's user, so they must be handed over before the other
    // user can write in them. A failed chown throws, since the run would then fail for a reason
    // the test is not about.
    for (const fs::path& own : {home, state}) {
        fs::create_directories(own);
        if (::chown(own.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown " + own.string());
    }
    // The other user must be able to pass through the root to reach anything below it. The bits
    // are added, so the owner keeps its rights.
    fs::permissions(root(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    RunOptions runOptions = options(all);
    // Replaces the values that options() has set, which point to this user's own home and state.
    runOptions.environment["HOME"] = home.string();
    runOptions.environment["ZELJIXO_GRID_STATE"] = state.string();
    return runAsUser(kNobody, kProgram, runOptions);
}

fs::path GridWorld::script(const std::string& name, const std::string& body) const {
    const fs::path path = root() / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anyone can execute it.
    std::ofstream(path) << body;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    return path;
}

RunResult GridWorld::submit(const std::string& name, const std::string& body,
                            const std::vector<std::string>& extra) const {
    std::vector<std::string> arguments{"-GRIDSUBMITPGM", script(name + ".sh", body).string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run(arguments);
}

fs::path GridWorld::layOut(const std::string& name, const std::vector<std::string>& markers) const {
    return layOutIn(userDirectory(), name, markers);
}

fs::path GridWorld::layOutIn(const fs::path& userDirectory, const std::string& name,
                             const std::vector<std::string>& markers) {
    // The stamp is fixed, so the same name laid out twice in one user directory gives the same
    // directory, with the markers of both calls.
    const fs::path directory = userDirectory / ("ZELJIXO-2026-12-01_10.00.00.000_" + name);
    fs::create_directories(directory);
    for (const std::string& marker : markers) std::ofstream(directory / marker) << " \n";
    return directory;
}

std::string afterGridBanner(const RunResult& result) {
    const std::string& out = result.standardOutput;
    const auto at = out.find(kGridBanner);
    // Anything printed before the banner is dropped with it. Without a banner the whole output
    // comes back, so a comparison fails with the full text in view.
    return at == std::string::npos ? out : out.substr(at + kGridBanner.size());
}

// The spaces after the colon may vary in number: "Job ID:     12" gives "12".
std::string jobIdOf(const RunResult& result) { return lineValue(result, std::regex("Job ID: +(\\S+)")); }

fs::path jobDirectoryOf(const RunResult& result) {
    return lineValue(result, std::regex("Job directory: \"([^\"]*)\""));
}

fs::path jobLogOf(const RunResult& result) { return lineValue(result, std::regex("Job log file:  \"([^\"]*)\"")); }

std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a directory that does not exist gives an empty list instead of an
    // exception. Tests use this to check that nothing was made, and to poll before the directory
    // is there.
    for (const auto& entry : fs::directory_iterator(directory, error)) names.push_back(entry.path().filename());
    // Directory iteration has no defined order; sorting makes results comparable and
    // nameStartingWith() repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so it is tried at least once and once more after
    // the last sleep. A condition that blocks is not interrupted.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<std::string> nameStartingWith(const fs::path& directory, const std::string& prefix) {
    for (const std::string& name : namesIn(directory))
        if (name.starts_with(prefix)) return name;
    return std::nullopt;
}

std::string fileText(const fs::path& path) { return testsupport::contentOf(path); }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
    // "a", "" and "b".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool hasMarker(const fs::path& directory, const std::string& prefix) {
    return nameStartingWith(directory, prefix).has_value();
}

}  // namespace zeljixo::test
