// A kernel for the front end's unit tests: just the operations the hosted
// main and the task routine call, each recording what it was given, with
// knobs to make one of them fail. It installs itself as the program's
// global kernel for its lifetime; one at a time.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kernelapi/kernel_pointer.h"
#include "qx/kernel.h"
#include "qx/logging.h"
#include "qx/tcp.h"
#include "qxcommon/src/testing/recording_logger.h"
#include "qxext/src/request_record.h"

namespace zeljixo::testing {

// One setNamedValue call. The value field keeps the caller's address, not a copy of what lies
// there, so a test may follow it only while the caller's object lives; byteValue is a copy and can
// be checked later.
struct NamedValueCall {
    std::u16string name;
    std::int32_t scope;
    std::int32_t type;
    const void* value;
    std::int64_t size;
    std::uint8_t byteValue;  // for type 0: the byte at the address when set
};

// The kernel operations are static functions that are not handed this object, so they reach it
// through current(). The tables hold addresses of members, which is why the object cannot be
// copied: a copy's tables would still point into the first object.
class FakeRuntime {
public:
    // Knobs.
    StatusCode publishStatus = 0;
    // When false, getLogger gives null even for the name it knows.
    bool hasLogger = true;
    bool hasPool = true;
    bool alreadyConfigured = false;
    // When false, loadModule gives null for whatever name is asked, after recording the name.
    bool tcpLoadable = true;
    StatusCode hostStatus = 0;
    // The task context's catalog: code -> text. Codes it lacks give
    // kMessageAbsent.
    std::map<std::uint32_t, std::u16string> catalog;

    // Observations.
    RecordingLogger log;
    std::vector<NamedValueCall> namedValueCalls;
    std::vector<StatusCode> reportedStatuses;
    // Runs in step with reportedStatuses: entry i of both comes from the same recordStatus call.
    std::vector<std::int64_t> reportedSeverities;
    int poolsCreated = 0;
    int poolsDestroyed = 0;
    std::string poolName;
    std::vector<std::u16string> modulesLoaded;
    std::vector<std::u16string> hostsResolved;
    std::vector<std::int32_t> hostFamilies;
    int modulesReleased = 0;
    int configureCalls = 0;
    std::int32_t configKind = 0;
    StatusCode configGetStatus = 0;
    std::string configText;
    int tasksStarted = 0;
    // Empty until a task has run with the request handle set; then a copy of the record, taken
    // after the task's routine returned.
    std::optional<RequestRecord> recordAtTask;
    int messageTextCalls = 0;
    int flushes = 0;

    QxApplication application{};
    QxContext context{};

    // Fills the tables before the global pointer is stored, so whoever finds the kernel there
    // finds it complete. The tables start zeroed: an operation that is not assigned here stays
    // null, and code that begins to call one needs it added.
    FakeRuntime() {
        current() = this;
        kernel_.structSize = sizeof kernel_;
        kernel_.createPool = createPool;
        kernel_.loadModule = loadModule;
        kernel_.getNamedValue = getNamedValue;
        kernel_.setNamedValue = setNamedValue;
        kernel_.taskContext = &context;
        kernel_.loggingSystem = &logging_;
        context.structSize = sizeof context;
        context.getMessageText = getMessageText;
        context.recordStatus = recordStatus;
        logging_.structSize = sizeof logging_;
        logging_.getLogger = getLogger;
        logging_.isConfigured = isConfigured;
        logging_.flushMessages = flushMessages;
        logging_.configure = configure;
        pool_.structSize = sizeof pool_;
        pool_.destroy = destroyPool;
        // The size of the whole TCP module, not of its base part alone.
        tcp_.base.structSize = sizeof tcp_;
        tcp_.base.release = releaseModule;
        tcp_.resolveHost = resolveHost;
        application.structSize = sizeof application;
        application.startTask = startTask;
        application.kernel = &kernel_;
        storeGlobalKernel(&kernel_);
    }
    ~FakeRuntime() {
        storeGlobalKernel(nullptr);
        current() = nullptr;
    }
    FakeRuntime(const FakeRuntime&) = delete;
    FakeRuntime& operator=(const FakeRuntime&) = delete;

    QxKernel* kernel() { return &kernel_; }
    QxPool* pool() { return &pool_; }

    // A record as appMain has it when the options are mapped: the task
    // context and the logger in place, the logger showing information lines.
    RequestRecord startedRecord() {
        RequestRecord record{};
        record.jobRequest.taskContext = &context;
        record.jobRequest.logger = log.logger();
        // This changes the runtime's one logger, so a test that wants another level has to set it
        // after this call.
        log.logger()->ownLevel = kLevelInfo;
        return record;
    }

    // Gives the first call with that name, where getNamedValue looks for the latest, or null when
    // there is none. The pointer leads into the vector and holds only until the next setNamedValue
    // call.
    const NamedValueCall* namedValueSet(std::u16string_view name) const {
        for (const auto& call : namedValueCalls)
            if (call.name == name) return &call;
        return nullptr;
    }

private:
    // A static inside a function gives the header one slot for the whole program without a
    // definition in a source file.
    static FakeRuntime*& current() {
        static FakeRuntime* runtime = nullptr;
        return runtime;
    }
    static FakeRuntime& self() { return *current(); }

    static QxPool* createPool(QxKernel*, const std::uint64_t* options, QxContext*, const char* name) {
        auto& r = self();
        // Pool options other than three zeros are refused before anything is recorded, so poolName
        // stays as it was.
        if (options[0] != 0 || options[1] != 0 || options[2] != 0) return nullptr;
        r.poolName = name ? name : "";
        // A refused pool leaves its name behind but is not counted.
        if (!r.hasPool) return nullptr;
        ++r.poolsCreated;
        return &r.pool_;
    }
    static StatusCode destroyPool(QxPool*) {
        ++self().poolsDestroyed;
        return 0;
    }
    static QxModule* loadModule(QxKernel*, const char16_t* name, std::int64_t length, QxContext*) {
        auto& r = self();
        r.modulesLoaded.emplace_back(name, static_cast<std::size_t>(length));
        return r.tcpLoadable ? &r.tcp_.base : nullptr;
    }
    static void releaseModule(QxModule*) { ++self().modulesReleased; }
    static StatusCode resolveHost(QxTcpModule*, const char16_t* host, std::int64_t length, void*,
                                  void*, void*, std::int32_t family) {
        auto& r = self();
        r.hostsResolved.emplace_back(host, static_cast<std::size_t>(length));
        r.hostFamilies.push_back(family);
        // The address arguments are left untouched, also when the status is 0.
        return r.hostStatus;
    }
    static StatusCode setNamedValue(QxKernel*, const char16_t* name, std::int64_t length,
                                    std::int32_t scope, std::int32_t type, const void* value,
                                    std::int64_t size, std::int64_t, std::int64_t) {
        auto& r = self();
        NamedValueCall call{{name, static_cast<std::size_t>(length)}, scope, type, value, size, 0};
        // The byte is read now because the caller's variable may have changed or gone by the time
        // the test looks.
        if (type == kValueByteFlag && value) call.byteValue = *static_cast<const std::uint8_t*>(value);
        r.namedValueCalls.push_back(call);
        // Only the request handle can be made to fail, and its call is recorded even then, so
        // namedValueSet finds it.
        if (call.name == kRequestHandleName) return r.publishStatus;
        return 0;
    }
    static StatusCode getNamedValue(QxKernel*, const char16_t* name, std::int64_t length,
                                    std::int32_t type, void* value, std::int64_t* size) {
        auto& r = self();
        const std::u16string wanted(name, static_cast<std::size_t>(length));
        // Newest first, so a name set twice gives its last value. Only pointer values are served;
        // a name set with another type counts as missing.
        for (auto call = r.namedValueCalls.rbegin(); call != r.namedValueCalls.rend(); ++call) {
            if (call->name != wanted || call->type != type || type != kValuePointer) continue;
            // On entry size is the room at value, which must hold a pointer. It is not written
            // back.
            if (*size < static_cast<std::int64_t>(sizeof(void*))) return qx::kMissingObject;
            // Copies the stored pointer itself, not what it points to; a handle set to null is
            // therefore found, as null, with status 0.
            std::memcpy(value, &call->value, sizeof(void*));
            return 0;
        }
        return qx::kMissingObject;
    }
    static StatusCode getMessageText(QxContext*, std::int64_t code, char16_t* buffer,
                                     std::int64_t capacity, std::int64_t* outLength, va_list) {
        auto& r = self();
        // Counted before the lookup, so the number that ends a walk is included: two lines and a
        // gap make three calls.
        ++r.messageTextCalls;
        const auto found = r.catalog.find(static_cast<std::uint32_t>(code));
        if (found == r.catalog.end()) return qx::kMessageAbsent;
        // Like a kernel that cuts what does not fit and reports the whole length.
        const auto& text = found->second;
        // With a text of 300 units and a capacity of 256, 255 are copied, the terminator goes to
        // index 255 and outLength becomes 300. The capacity must be at least 1 to hold the
        // terminator.
        const auto copied = std::min<std::int64_t>(static_cast<std::int64_t>(text.size()), capacity - 1);
        std::copy_n(text.data(), copied, buffer);
        buffer[copied] = 0;
        *outLength = static_cast<std::int64_t>(text.size());
        return 0;
    }
    static StatusCode recordStatus(QxContext*, std::int64_t severity, std::int64_t status, va_list) {
        auto& r = self();
        r.reportedSeverities.push_back(severity);
        r.reportedStatuses.push_back(static_cast<StatusCode>(status));
        return 0;
    }
    static QxLogger* getLogger(QxLoggingSystem*, const char16_t* name, std::int64_t length) {
        auto& r = self();
        // Any name but this one gets null, so a caller that asks for another logger shows up in
        // the test.
        if (!r.hasLogger || std::u16string_view(name, static_cast<std::size_t>(length)) != u"App.Grid")
            return nullptr;
        return r.log.logger();
    }
    static std::int32_t isConfigured(QxLoggingSystem*) { return self().alreadyConfigured ? 1 : 0; }
    static StatusCode flushMessages(QxLoggingSystem*, QxContext*, const char16_t*, std::int64_t) {
        ++self().flushes;
        return 0;
    }
    // Calls the source's routines as the logging system does.
    static StatusCode configure(QxLoggingSystem*, LoggingConfigSource* source) {
        auto& r = self();
        ++r.configureCalls;
        const LoggingConfigRoutines* routines = source->routines;
        // A source that does not open ends the call here: configureCalls has gone up, but
        // alreadyConfigured and the config fields keep their values.
        if (routines->open(source) != 0) return qx::kMissingObject;
        routines->describe(source, nullptr, nullptr, nullptr, nullptr, &r.configKind);
        const char* text = nullptr;
        std::int64_t length = 0;
        // The status of get is kept for the test and does not change what configure returns.
        r.configGetStatus = routines->get(source, &text, &length);
        r.configText.assign(text, static_cast<std::size_t>(length));
        r.alreadyConfigured = true;
        return 0;
    }
    static StatusCode startTask(QxApplication* application, const TaskDesc* task) {
        auto& r = self();
        ++r.tasksStarted;
        // The routine runs to its end on the calling thread, so what it did can be checked as soon
        // as startTask returns.
        const StatusCode status = task->routines[0]();
        application->runStatus = status;
        // The handle's address is followed here, so the published record must still be alive when
        // the routine returns.
        if (const NamedValueCall* handle = r.namedValueSet(kRequestHandleName))
            r.recordAtTask = *static_cast<const RequestRecord*>(handle->value);
        return status;
    }

    QxKernel kernel_{};
    QxLoggingSystem logging_{};
    QxPool pool_{};
    QxTcpModule tcp_{};
};

// Gives an empty view for a null text, whatever its length says. The view shares the characters
// and must not outlive them.
inline std::u16string_view view(WideText text) {
    if (!text.text) return {};
    return {text.text, static_cast<std::size_t>(text.length)};
}

}  // namespace zeljixo::testing
