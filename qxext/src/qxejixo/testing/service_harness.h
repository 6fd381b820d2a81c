// What the unit tests of the grid job service run on: the real kernel of the
// build's runnable tree, booted once per test program, with the test's hand
// on what it must control. The grid module is a FakeGridModule, the file
// module the real one behind a SpyFileModule, the user identity and the
// clock are the harness's own, and the log goes to a file whose lines the
// test reads back ("LEVEL|text").
#pragma once

#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qx/kernel.h"
#include "qxext/src/qxejixo/testing/fake_grid_module.h"
#include "qxext/src/qxejixo/testing/spy_file_module.h"
#include "qxext/src/request_record.h"

namespace zeljixo::testing {

struct LogLine {
    std::string level;  // "DEBUG", "INFO", "ERROR", ...
    std::string text;
    bool operator==(const LogLine&) const = default;
};

// One wait of the kernel's task, as the harness took it in place of the
// kernel (which would really pause): what it was given, and how far the
// test's grid and log had come when it came.
struct TaskPause {
    void* events = nullptr;
    std::int64_t count = 0;
    std::int64_t flags = 0;
    std::uint8_t anyEvent = 0;
    std::int32_t timeoutMs = 0;
    std::size_t queriesBefore = 0;   // grid.queried.size() at the pause
    std::size_t logLinesBefore = 0;  // log().size() at the pause
};
// The exit trace of one of the service's routines: "qxejixo.<routine>: Exit, status=0x<hex>".
std::string exitTrace(std::string_view routine, StatusCode status);

class ServiceHarness {
public:
    // layout: the log file's pattern; the default shows the level and the message.
    explicit ServiceHarness(std::string layout = "%p|%m%n");
    ~ServiceHarness();
    ServiceHarness(const ServiceHarness&) = delete;
    ServiceHarness& operator=(const ServiceHarness&) = delete;

    QxKernel* kernel() const;
    // A request as the front end makes it: pool, task context, logger and
    // names, GRIDAPPSERVER and GRIDWORK (the work() directory) given.
    JobRequest& request() { return request_; }

    FakeGridModule grid;
    SpyFileModule files;
    bool fileModuleLoadable = true;
    bool gridModuleLoadable = true;
    std::vector<std::u16string> modulesLoaded;

    // Who runs the program, on which host, and when.
    std::u16string userName = u"tester";
    std::u16string hostName = u"node1.example.com";
    QxDateTimeRecord now{2026, 12, 0, 18, 9, 30, 15, 123};

    // Setting the named value of this name fails with namedValueStatus
    // (none when empty); every other setting goes to the kernel.
    std::u16string namedValueToFail;
    StatusCode namedValueStatus = 0;

    // The waits of the kernel's task while the harness lives: each returns
    // at once, so no test really waits.
    std::vector<TaskPause> pauses;

    // Records a reason in the task context, as a module does before it
    // fails: the next flushMessages writes it out as one ERROR line
    // "Input or output on <what> failed: pending".
    void recordInContext(std::u16string_view what);

    // The next n allocations of the request's pool succeed, then every one fails.
    void failAllocationsAfter(int n);
    int allocationCount() const { return allocations_; }
    // How many blocks went back to the request's pool.
    int releaseCount() const { return releases_; }
    // The request pool's blocks that have not gone back.
    const std::set<const void*>& liveBlocks() const { return live_; }

    // A text that lives as long as the harness, for request fields.
    WideText text(std::string_view utf8);
    static std::string utf8(std::u16string_view text);
    static std::string utf8(const WideText& text);
    // A status as the traces show it: lower-case hexadecimal, no prefix.
    static std::string hex(StatusCode status);

    const std::filesystem::path& scratch() const { return scratch_; }
    std::filesystem::path work() const { return scratch_ / "work"; }
    // The user directory that the service makes below work().
    std::filesystem::path userDirectory() const;

    // What the logger wrote so far.
    std::vector<LogLine> log() const;
    // What it wrote from the line of that index on (log().size() marks a point).
    std::vector<LogLine> logFrom(std::size_t first) const;
    // The texts of the lines at one level from that index on.
    std::vector<std::string> logTextsFrom(std::size_t first, std::string_view level) const;
    // The texts of the lines at one level ("INFO"), or all of them.
    std::vector<std::string> logTexts(std::string_view level = {}) const;
    std::string logDump() const;

private:
    static QxModule* loadModule(QxKernel*, const char16_t*, std::int64_t, QxContext*);
    static StatusCode querySystemInfo(std::int32_t, QxSystemInfo*, std::uint32_t);
    static StatusCode setNamedValue(QxKernel*, const char16_t*, std::int64_t, std::int32_t, std::int32_t,
                                    const void*, std::int64_t, std::int64_t, std::int64_t);
    static void readClock(QxDateTimeRecord* record, QxClock* clock);
    static StatusCode waitForEvents(QxTask* task, void* events, std::int64_t count,
                                    std::int64_t flags, std::uint8_t anyEvent,
                                    std::int32_t timeoutMs);
    static void* allocate(QxPool* pool, std::uint64_t bytes, std::uint32_t flags);
    static void release(QxPool* pool, void* memory);
    static StatusCode destroy(QxPool* pool);
    void configureLogging(bool append);

    // A harness may live inside another (a table of cases in a test with
    // its own); the outer one takes over again when the inner one ends.
    ServiceHarness* outer_ = nullptr;
    std::string layout_;
    std::filesystem::path scratch_;
    std::filesystem::path logFile_;
    JobRequest request_{};
    std::deque<std::u16string> texts_;
    // The request's pool: the kernel's, counted, and made to fail on demand.
    struct CountingPool {
        QxPool pool;
        ServiceHarness* owner;
    } pool_{};
    QxPool* realPool_ = nullptr;
    int allocations_ = 0;
    int releases_ = 0;
    std::set<const void*> live_;
    int allocationBudget_ = -1;
    QxClock clock_{};
};

}  // namespace zeljixo::testing
