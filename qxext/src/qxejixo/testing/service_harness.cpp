/*
 * Boots one kernel for the whole program and, for each harness, puts the harness's own functions
 * in place of the kernel's module loading, system information, named values, clock and event wait.
 * Those functions are static and find their harness through the shared pointer current, while the
 * pool functions find theirs through the pool they are called on. Logging is configured to write
 * to a file in a scratch directory, which log() parses anew at each call. Harnesses may nest but
 * must end innermost first, because each makes the one it found current again.
 */
#include "qxext/src/qxejixo/testing/service_harness.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "boot/kernel_boot.h"
#include "kernelapi/kernel_calls.h"
#include "kernelapi/kernel_pointer.h"
#include "platform/platform.h"
#include "qx/fileio.h"

namespace zeljixo::testing {
namespace {

namespace fs = std::filesystem;

// The harness that the replaced kernel functions act for. They use it without a null check, so it
// must be set before they are installed.
ServiceHarness* current = nullptr;

// The kernel of the runnable tree, booted at the first use and shut down
// when the test program ends.
struct BootedKernel {
    QxKernel* kernel = nullptr;
    // What the harness replaces, as the kernel had it.
    decltype(QxKernel::loadModule) loadModule = nullptr;
    decltype(QxKernel::querySystemInfo) querySystemInfo = nullptr;
    decltype(QxKernel::setNamedValue) setNamedValue = nullptr;
    QxClock* clock = nullptr;
    decltype(QxTask::waitForEvents) waitForEvents = nullptr;
    BootedKernel() {
        ::setenv("QXPATH", ZELJIXO_EXT_DIR, 1);
        // The tests read English texts whatever the machine's language.
        ::setenv("LC_ALL", "C.UTF-8", 1);
        // Static storage keeps the name and the array valid for the whole program, should the
        // kernel hold on to them after the boot.
        static char program[] = "gridservice_test";
        static char* argv[] = {program, nullptr};
        std::array<char, kSearchTextSize> text{};
        // Goes in as the room in the text buffer; after a failed boot it is the length of the
        // error text there.
        std::int64_t length = kSearchTextSize;
        kernel = bootKernel(1, argv, text.data(), &length);
        if (kernel == nullptr)
            throw std::runtime_error("the kernel of " ZELJIXO_EXT_DIR " did not boot: " +
                                     std::string(text.data(), static_cast<std::size_t>(length)));
        // Taken right after the boot, before a harness has replaced anything, so the replacements
        // can pass calls on to the real functions without calling themselves.
        loadModule = kernel->loadModule;
        querySystemInfo = kernel->querySystemInfo;
        setNamedValue = kernel->setNamedValue;
        clock = kernel->systemServices->clock;
        waitForEvents = kernel->mainTask->waitForEvents;
    }
    ~BootedKernel() {
        if (kernel != nullptr) shutdownKernel(kernel);
    }
};

// The first call boots the kernel. If the boot throws, the static stays unmade and the next call
// tries again.
BootedKernel& booted() {
    static BootedKernel kernel;
    return kernel;
}

QxKernel* bootedKernel() { return booted().kernel; }

// The logging configuration handed over through the three routines.
struct ConfigText {
    static inline std::string text;
    static StatusCode open(LoggingConfigSource*) { return 0; }
    static StatusCode describe(LoggingConfigSource*, void*, void*, void*, void*, std::int32_t* kind) {
        *kind = kConfigKindXml;
        return 0;
    }
    // Hands out a pointer into the shared text, not a copy, so the text must not change while the
    // logging system reads it.
    static StatusCode get(LoggingConfigSource*, const char** xml, std::int64_t* length) {
        *xml = text.c_str();
        *length = static_cast<std::int64_t>(text.size());
        return 0;
    }
};

// Makes a value fit for a double-quoted XML attribute. Going character by character keeps the
// inserted entities from being escaped again: a&b becomes a&amp;b, not a&amp;amp;b.
std::string escapedAttribute(std::string value) {
    std::string out;
    for (const char c : value) {
        if (c == '"') out += "&quot;";
        else if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else out += c;
    }
    return out;
}

}  // namespace

std::string exitTrace(std::string_view routine, StatusCode status) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", status);
    return "qxejixo." + std::string(routine) + ": Exit, status=0x" + hex;
}

ServiceHarness::ServiceHarness(std::string layout) : outer_(current), layout_(std::move(layout)) {
    QxKernel* booted = bootedKernel();
    current = this;
    std::string pattern = (fs::temp_directory_path() / "zeljixo-service-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch directory");
    // mkdtemp has filled in the X's in place. The canonical form resolves links in the temporary
    // directory's path.
    scratch_ = fs::canonical(pattern);
    fs::create_directory(work());
    logFile_ = scratch_ / "service.log";

    booted->loadModule = &loadModule;
    booted->querySystemInfo = &querySystemInfo;
    booted->setNamedValue = &setNamedValue;
    clock_.structSize = sizeof clock_;
    clock_.getDateTime = &readClock;
    booted->systemServices->clock = &clock_;
    // The kernel's one task is both the current and the main task.
    booted->mainTask->waitForEvents = &waitForEvents;

    const std::uint64_t options[3] = {0, 0, 0};
    realPool_ = booted->createPool(booted, options, booted->taskContext, "service test pool");
    pool_.pool.structSize = sizeof(QxPool);
    pool_.pool.allocate = &allocate;
    pool_.pool.free = &release;
    pool_.pool.destroy = &destroy;
    pool_.owner = this;

    // Needs the log file's path and the layout, both set by now, and starts the file empty.
    configureLogging(false);
    request_.pool = &pool_.pool;
    request_.taskContext = booted->taskContext;
    request_.logger = booted->loggingSystem->getLogger(booted->loggingSystem, u"App.Grid", 8);
    request_.appName = {u"ZELJIXO", 7};
    request_.loggerName = {u"App.Grid", 8};
    request_.gridAppServer = text("ZelApp - Test");
    request_.gridWork = text(work().string());
}

ServiceHarness::~ServiceHarness() {
    QxKernel* booted = bootedKernel();
    // What a test left in the context is not the next test's.
    QxLoggingSystem* logging = booted->loggingSystem;
    // Runs while logging still goes to this harness's file, so left-over messages do not land in
    // the outer harness's log.
    logging->flushMessages(logging, booted->taskContext, u"App.Grid", 8);
    if (outer_ == nullptr) {
        booted->loadModule = testing::booted().loadModule;
        booted->querySystemInfo = testing::booted().querySystemInfo;
        booted->setNamedValue = testing::booted().setNamedValue;
        booted->systemServices->clock = testing::booted().clock;
        booted->mainTask->waitForEvents = testing::booted().waitForEvents;
    }
    // The pool's own destroy does nothing, so the real pool behind it ends here.
    if (realPool_ != nullptr) realPool_->destroy(realPool_);
    current = outer_;
    // Appending keeps the lines the outer harness has already logged, so line indexes its test has
    // noted still hold.
    if (outer_ != nullptr) outer_->configureLogging(true);
    // The error-code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
}

QxKernel* ServiceHarness::kernel() const { return bootedKernel(); }

void ServiceHarness::configureLogging(bool append) {
    ConfigText::text =
        "<?xml version=\"1.0\"?><configuration>"
        "<appender name=\"file\" class=\"FileAppender\">"
        "<param name=\"FileName\" value=\"" + escapedAttribute(logFile_.string()) + "\"/>"
        "<param name=\"Append\" value=\"" + std::string(append ? "true" : "false") + "\"/>"
        "<layout class=\"PatternLayout\"><param name=\"ConversionPattern\" value=\"" +
        escapedAttribute(layout_) + "\"/></layout></appender>"
        "<logger name=\"App.Grid\"><level value=\"DEBUG\"/><appender-ref ref=\"file\"/></logger>"
        "</configuration>";
    static const LoggingConfigRoutines routines{&ConfigText::open, &ConfigText::describe,
                                                &ConfigText::get, nullptr};
    LoggingConfigSource source{};
    source.routines = &routines;
    QxLoggingSystem* logging = bootedKernel()->loggingSystem;
    if (logging->configure(logging, &source) != 0) throw std::runtime_error("logging not configured");
}

// Notes every name asked for, even one it then refuses. The file module is really loaded and the
// spy attached to it again at each load; the grid module is the fake and never reaches the
// kernel's loader. A refusal returns null and records no reason in the context.
QxModule* ServiceHarness::loadModule(QxKernel* kernel, const char16_t* name, std::int64_t length,
                                     QxContext* context) {
    ServiceHarness& self = *current;
    const std::u16string module(name, static_cast<std::size_t>(length));
    self.modulesLoaded.push_back(module);
    if (module == u"qxioe") {
        if (!self.fileModuleLoadable) return nullptr;
        QxModule* real = booted().loadModule(kernel, name, length, context);
        if (real == nullptr) return nullptr;
        self.files.attach(reinterpret_cast<QxFileModule*>(real));
        return &self.files.module()->base;
    }
    if (module == u"qxegrid") return self.gridModuleLoadable ? &self.grid.module()->base : nullptr;
    return booted().loadModule(kernel, name, length, context);
}

// Fills in only the user and the host; the other fields stay as the caller had them. The pointers
// lead into the harness's strings, so they hold only until a test changes those or the harness
// ends.
StatusCode ServiceHarness::querySystemInfo(std::int32_t, QxSystemInfo* info, std::uint32_t) {
    ServiceHarness& self = *current;
    info->userName = self.userName.c_str();
    info->userNameLength = static_cast<std::int64_t>(self.userName.size());
    info->localHost = self.hostName.c_str();
    info->localHostLength = static_cast<std::int64_t>(self.hostName.size());
    return 0;
}

StatusCode ServiceHarness::setNamedValue(QxKernel* kernel, const char16_t* name, std::int64_t length,
                                         std::int32_t scope, std::int32_t type, const void* value,
                                         std::int64_t size, std::int64_t reserved1, std::int64_t reserved2) {
    const ServiceHarness& self = *current;
    // The whole name must match. With namedValueStatus left at 0, a match reports success although
    // the kernel was never given the value.
    if (!self.namedValueToFail.empty() &&
        std::u16string_view(name, static_cast<std::size_t>(length)) == self.namedValueToFail)
        return self.namedValueStatus;
    return booted().setNamedValue(kernel, name, length, scope, type, value, size, reserved1, reserved2);
}

// Time stands still: each read gives the same record until the test changes now.
void ServiceHarness::readClock(QxDateTimeRecord* record, QxClock*) { *record = current->now; }

StatusCode ServiceHarness::waitForEvents(QxTask*, void* events, std::int64_t count, std::int64_t flags,
                                         std::uint8_t anyEvent, std::int32_t timeoutMs) {
    ServiceHarness& self = *current;
    // The log count is in entries as log() folds them, so it can be passed to logFrom to get what
    // was written after the pause.
    self.pauses.push_back({events, count, flags, anyEvent, timeoutMs, self.grid.queried.size(),
                           self.log().size()});
    return 0;
}

void ServiceHarness::recordInContext(std::u16string_view what) {
    // A view need not end in a NUL, which c_str() on this copy supplies.
    const std::u16string path(what);
    reportStatus(request_.taskContext, 4, qx::kFileIoError, path.c_str(), u"pending");
}

void* ServiceHarness::allocate(QxPool* pool, std::uint64_t bytes, std::uint32_t flags) {
    // The cast works because pool is the first member of CountingPool, so both share one address.
    ServiceHarness& self = *reinterpret_cast<CountingPool*>(pool)->owner;
    ++self.allocations_;
    // A negative budget means no limit. After failAllocationsAfter(2) the budget goes 2, 1, 0; the
    // third call and all later ones get null, yet are still counted in allocations_.
    if (self.allocationBudget_ == 0) return nullptr;
    if (self.allocationBudget_ > 0) --self.allocationBudget_;
    void* memory = self.realPool_->allocate(self.realPool_, bytes, flags);
    if (memory != nullptr) self.live_.insert(memory);
    return memory;
}

void ServiceHarness::release(QxPool* pool, void* memory) {
    ServiceHarness& self = *reinterpret_cast<CountingPool*>(pool)->owner;
    ++self.releases_;
    self.live_.erase(memory);
    self.realPool_->free(self.realPool_, memory);
}

// The request's pool is a member of the harness, and the blocks must stay countable in live_ after
// the service is done with it, so this only reports success.
StatusCode ServiceHarness::destroy(QxPool*) { return 0; }

void ServiceHarness::failAllocationsAfter(int n) { allocationBudget_ = n; }

WideText ServiceHarness::text(std::string_view utf8Text) {
    // A deque does not move its elements when it grows at the end, so pointers handed out earlier
    // stay good. Input that cannot be converted gives an empty text.
    texts_.push_back(platform::utf8ToUtf16(utf8Text).value_or(u""));
    return {texts_.back().c_str(), static_cast<std::int64_t>(texts_.back().size())};
}

std::string ServiceHarness::utf8(std::u16string_view wide) {
    return platform::utf16ToUtf8(wide).value_or("<not UTF-16>");
}

std::string ServiceHarness::utf8(const WideText& wide) {
    if (wide.text == nullptr || wide.length <= 0) return {};
    return utf8(std::u16string_view(wide.text, static_cast<std::size_t>(wide.length)));
}

std::string ServiceHarness::hex(StatusCode status) {
    std::array<char, 16> digits{};
    std::snprintf(digits.data(), digits.size(), "%x", status);
    return digits.data();
}

// Cuts the name at the first @: "tester@site" gives work()/tester. Without one, find returns npos
// and substr keeps the whole name.
fs::path ServiceHarness::userDirectory() const { return work() / utf8(userName.substr(0, userName.find(u'@'))); }

std::vector<LogLine> ServiceHarness::log() const {
    std::vector<LogLine> lines;
    std::ifstream in(logFile_);
    for (std::string line; std::getline(in, line);) {
        // The first bar ends the level, so "ERROR|a|b" has the text "a|b". A line without a bar
        // continues the entry before it: "INFO|one" followed by "two" is one entry with the text
        // "one\ntwo". A layout without a bar would therefore leave the log empty.
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos) {
            if (!lines.empty()) lines.back().text += "\n" + line;
            continue;
        }
        // The level is padded to its width by the pattern.
        std::string level = line.substr(0, bar);
        level.erase(0, level.find_first_not_of(' '));
        lines.push_back({level, line.substr(bar + 1)});
    }
    return lines;
}

std::vector<LogLine> ServiceHarness::logFrom(std::size_t first) const {
    std::vector<LogLine> lines = log();
    // The index is held to the number of lines, so asking from 9 when there are 4 gives an empty
    // list, not an iterator past the end.
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())));
    return lines;
}

std::vector<std::string> ServiceHarness::logTextsFrom(std::size_t first, std::string_view level) const {
    std::vector<std::string> texts;
    // The index counts lines of all levels; the level filter comes after it.
    for (const LogLine& line : logFrom(first))
        if (level.empty() || line.level == level) texts.push_back(line.text);
    return texts;
}

std::vector<std::string> ServiceHarness::logTexts(std::string_view level) const { return logTextsFrom(0, level); }

std::string ServiceHarness::logDump() const {
    std::ostringstream out;
    for (const LogLine& line : log()) out << line.level << "|" << line.text << "\n";
    return out.str();
}

}  // namespace zeljixo::testing
