// The local grid on Windows with the real node runner: command lines as the
// C runtime and cmd.exe read them, a job in its job object from its start to
// its end, a kill that ends every process of the job, a runner that dies
// and takes its job with it, process identities and the runner's lock.
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "runtime/grid/bounded_file.h"
#include "runtime/grid/command_line_windows.h"
#include "runtime/grid/local_files.h"
#include "runtime/grid/local_provider.h"
#include "runtime/grid/process_identity.h"
#include "runtime/grid/runner_lock.h"
#include "runtime/grid/settled_state.h"
#include "runtime/grid/state_directory.h"
#include "runtime/grid/windows_text.h"
#include "tests/support/scratch_windows.h"

namespace qxgrid {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// --- command lines --------------------------------------------------------------

std::vector<std::string> splitAgain(const std::wstring& line) {
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> back;
    for (int i = 0; i < count; ++i) back.push_back(utf8Of(words[i]));
    ::LocalFree(words);
    return back;
}

TEST(WindowsCommandLine, EveryWordComesBackAsItWasGiven) {
    const std::vector<std::string> argv{"C:\\Program Files\\tool.exe", "plain", "two words", "", "quote\"inside",
                                        "trailing\\", "C:\\dir with\\space\\", "back\\\\\"slashes", "\xc3\xa9t\xc3\xa9"};
    std::string error;
    const auto line = commandLineOf(argv, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(splitAgain(*line), argv);
}

TEST(WindowsCommandLine, CmdGetsItsCommandQuotedWholeAndRefusesWhatItWouldExpand) {
    std::string error;
    const auto line = commandLineOf({"C:\\windows\\system32\\CMD.EXE", "/d", "/s", "/c", "C:\\my jobs\\run.bat",
                                     "plain", "a&b", "x y", "(1)"},
                                    &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(*line,
              L"C:\\windows\\system32\\CMD.EXE /d /s /c \"\"C:\\my jobs\\run.bat\" plain \"a&b\" \"x y\" \"(1)\"\"");
    for (const char* word : {"%PATH%", "say \"hi\"", "two\nlines"}) {
        EXPECT_FALSE(commandLineOf({"cmd.exe", "/c", "run.bat", word}, &error)) << word;
        EXPECT_NE(error.find("cannot be passed to cmd.exe"), std::string::npos) << error;
    }
    // Words before /c are cmd's own options, quoted as for any program.
    ASSERT_TRUE(commandLineOf({"cmd", "/d", "/c", "run.bat"}, &error));
}

// --- identities and locks -------------------------------------------------------

TEST(WindowsProcesses, AProcessIsKnownByItsPidAndCreationTime) {
    const std::optional<ProcessIdentity> self = identityOf(static_cast<pid_t>(::GetCurrentProcessId()));
    ASSERT_TRUE(self);
    EXPECT_EQ(self->host, hostName());
    EXPECT_NE(self->startTime, 0u);
    EXPECT_TRUE(isStillRunning(*self));
    const std::optional<ProcessIdentity> back = parseIdentity(formatIdentity(*self));
    ASSERT_TRUE(back);
    EXPECT_TRUE(isStillRunning(*back));
    ProcessIdentity reused = *self;
    reused.startTime += 1;  // another process that got the same pid later
    EXPECT_FALSE(isStillRunning(reused));
    ProcessIdentity elsewhere = *self;
    elsewhere.host += "-other";
    EXPECT_FALSE(isStillRunning(elsewhere));
}

TEST(WindowsProcesses, TheRunnersLockTellsWhetherItLives) {
    zeljixo::testsupport::WindowsScratchDirectory scratch("qxegrid");
    const std::string path = utf8(scratch.path() / "runner.lock");
    EXPECT_TRUE(runnerIsAlive(utf8(scratch.path() / "absent" / "runner.lock")) == false);
    const int lock = takeRunnerLock(path);
    ASSERT_GE(lock, 0);
    EXPECT_TRUE(runnerIsAlive(path));
    EXPECT_LT(takeRunnerLock(path), 0);  // a second runner does not get it
    ::_close(lock);
    EXPECT_FALSE(runnerIsAlive(path));
}

TEST(WindowsFiles, OnlyARegularFileIsReadAsConfiguration) {
    zeljixo::testsupport::WindowsScratchDirectory scratch("qxegrid");
    std::ofstream(scratch.path() / "grid.xml") << "<gridDefinition/>";
    EXPECT_EQ(readRegularFile(utf8(scratch.path() / "grid.xml")).content, "<gridDefinition/>");
    const BoundedRead directory = readRegularFile(utf8(scratch.path()));
    EXPECT_FALSE(directory.content);
    EXPECT_EQ(directory.error, "it is not a regular file");
    EXPECT_FALSE(readRegularFile(utf8(scratch.path() / "grid.xml"), 4).content);
}

// A listing that fails leaves a Windows error code for lastErrorText, not the
// C runtime's errno number.
TEST(WindowsFiles, ADirectoryThatCannotBeListedLeavesTheSystemsError) {
    zeljixo::testsupport::WindowsScratchDirectory scratch("qxegrid");
    std::ofstream(scratch.path() / "plain") << "text";
    const struct {
        fs::path path;
        std::vector<DWORD> errors;  // what Windows versions (and wine) give
    } cases[] = {
        {scratch.path() / "absent", {ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND}},
        {scratch.path() / "plain", {ERROR_DIRECTORY, ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.path));
        ::SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(namesInDirectory(utf8(c.path)));
        const DWORD error = ::GetLastError();
        EXPECT_TRUE(std::ranges::find(c.errors, error) != c.errors.end()) << error << ": " << lastErrorText();
    }
}

// Windows cannot move a file over one that is open: a reader of the state
// that holds it at that moment delays a writer, and fails it not.
TEST(WindowsFiles, AStateFileIsReplacedWhileAReaderHoldsIt) {
    zeljixo::testsupport::WindowsScratchDirectory scratch("qxegrid");
    const std::string path = utf8(scratch.path() / "state");
    ASSERT_FALSE(writeFileAtomically(path, "state=pending\n"));
    HANDLE reader = ::CreateFileW(wideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread closer([reader] {
        std::this_thread::sleep_for(100ms);
        ::CloseHandle(reader);
    });
    const FileError error = writeFileAtomically(path, "state=finished\n");
    closer.join();
    EXPECT_FALSE(error) << error.reason;
    EXPECT_EQ(contentOf(scratch.path() / "state"), "state=finished\n");
}

// --- jobs -------------------------------------------------------------------------

class WindowsLocalGrid : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(jobDirectory);
        server.provider = "local";
        server.batchCommand = "cmd.exe";
        server.batchArguments = {"/d", "/s", "/c"};
        grid.stateRoot = utf8(scratch.path() / "state");
        grid.nodeRunner = ZELNODE_PATH;
        grid.terminationGraceMs = 1000;
    }

    std::string submit(const std::string& argumentText) {
        SubmitRequest request;
        request.jobName = "job";
        request.argumentText = argumentText;
        request.server = &server;
        std::string id;
        const ProviderFailure failure = submitLocalJob(grid, request, id);
        EXPECT_FALSE(failure) << failure.first << ": " << failure.second;
        return id;
    }
    std::string commandJob(const std::string& command) const {
        return "\"ZELRUNCOMMAND:'" + command + "'\",ZELWANTJOBINFO:1,\"ZELBATCHWRKDIR:'" + utf8(jobDirectory) + "'\"";
    }
    std::string programJob(const std::string& program) const {
        return "ZELBATCHZELPGM:" + program + ",ZELWANTJOBINFO:1,\"ZELBATCHWRKDIR:'" + utf8(jobDirectory) + "'\"";
    }
    JobState waitFor(const std::string& id, bool ended) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            const std::optional<JobState> state = localJobState(grid, id);
            if (state && (ended ? hasEnded(state->phase) : state->phase != JobPhase::pending)) return *state;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "job " << id << " did not get there";
                return state.value_or(JobState{});
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    // The job's log can go only when no process of the job holds it.
    bool logIsFree(const std::string& name) const {
        return ::DeleteFileW((jobDirectory / name).wstring().c_str()) != 0;
    }

    zeljixo::testsupport::WindowsScratchDirectory scratch{"qxegrid"};
    fs::path jobDirectory = scratch.path() / "work" / "ZELJIXO-job";
    GridServer server;
    LocalGrid grid;
};

TEST_F(WindowsLocalGrid, AProgramRunsUnderCmdWithItsMarkersAndReturnCode) {
    std::ofstream(jobDirectory / "report.bat") << "@echo off\r\necho report in %CD%\r\nexit /b 3\r\n";
    const std::string id = submit(programJob("report.bat"));
    ASSERT_TRUE(isLocalJobId(id)) << id;
    const JobState state = waitFor(id, true);
    EXPECT_EQ(state.phase, JobPhase::finished);
    EXPECT_EQ(state.returnCode, 3);
    EXPECT_EQ(state.host, hostName());
    EXPECT_TRUE(fs::exists(jobDirectory / ("host." + hostName())));
    EXPECT_EQ(contentOf(jobDirectory / "time.end.3"), " \r\n");
    EXPECT_NE(contentOf(jobDirectory / "report.log").find("report in " + utf8(jobDirectory)), std::string::npos)
        << contentOf(jobDirectory / "report.log");
}

TEST_F(WindowsLocalGrid, AKillEndsEveryProcessOfTheJob) {
    // The command leaves a second process behind it, which the job object
    // holds as well.
    const std::string id =
        submit(commandJob("start /b ping -n 120 127.0.0.1 & ping -n 120 127.0.0.1"));
    EXPECT_EQ(waitFor(id, false).phase, JobPhase::running);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(logIsFree("runcmd.log"));
    const auto asked = std::chrono::steady_clock::now();
    const ProviderFailure failure = terminateLocalJob(grid, id);
    EXPECT_FALSE(failure) << failure.second;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
    const JobState state = waitFor(id, true);
    EXPECT_EQ(state.phase, JobPhase::failed);
    EXPECT_EQ(state.returnCode, 128 + 15);
    EXPECT_TRUE(fs::exists(jobDirectory / "time.end.143"));
    EXPECT_TRUE(logIsFree("runcmd.log"));
    // An ended job gets no second request.
    EXPECT_FALSE(terminateLocalJob(grid, id));
}

// The processes below a process, by the parents their snapshot names.
std::vector<DWORD> descendantsOf(DWORD root) {
    const WindowsHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    std::vector<std::pair<DWORD, DWORD>> parents;  // process, parent
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        parents.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
    }
    std::vector<DWORD> found{root};
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const auto& [process, parent] : parents) {
            if (parent == found[i] && process != root) found.push_back(process);
        }
    }
    found.erase(found.begin());
    return found;
}

TEST_F(WindowsLocalGrid, ARunnerThatDiesLeavesItsJobFailedWithAnEndTime) {
    const std::string id = submit(commandJob("ping -n 8 127.0.0.1"));
    EXPECT_EQ(waitFor(id, false).phase, JobPhase::running);
    const std::optional<ProcessIdentity> runner = readRunnerIdentity(grid.stateRoot, id);
    ASSERT_TRUE(runner);
    // The job's command and the program it started, once both are there.
    std::vector<DWORD> job;
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         job.size() < 2 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
        job = descendantsOf(static_cast<DWORD>(runner->pid));
    }
    EXPECT_EQ(job.size(), 2u);
    // Wine leaves a process that is ended while it starts hanging for ever.
    std::this_thread::sleep_for(1s);
    const WindowsHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(runner->pid)));
    ASSERT_TRUE(process);
    ASSERT_TRUE(::TerminateProcess(process.get(), 9));
    ::WaitForSingleObject(process.get(), 10000);
    const JobState state = waitFor(id, true);
    EXPECT_EQ(state.phase, JobPhase::failed);
    EXPECT_GT(state.ended, 0);
    // Windows ends the job object's processes with the runner's handle of
    // it; wine 8 keeps them, and they are ended here.
    for (const DWORD pid : job) {
        const WindowsHandle left(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
        if (left) ::TerminateProcess(left.get(), 9);
    }
}

}  // namespace
}  // namespace qxgrid
