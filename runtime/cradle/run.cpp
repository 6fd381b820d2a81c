#include "runtime/cradle/run.h"

#include <cstdio>
#include <string>

#include "runtime/cradle/application.h"
#include "runtime/cradle/logging_file.h"
#include "runtime/kernel/utf.h"

namespace qxcradle {
namespace {

constexpr std::int64_t kHandleNameLength = std::char_traits<char16_t>::length(kCradleHandleName);

// The run's memory: the parse result lives here and goes with the run.
class RunPool {
public:
    explicit RunPool(QxKernel* kernel) {
        const std::uint64_t options[3] = {};
        pool_ = kernel->createPool(kernel, options, kernel->taskContext, "QXCRADLE run");
    }
    ~RunPool() {
        if (pool_) pool_->destroy(pool_);
    }
    RunPool(const RunPool&) = delete;
    RunPool& operator=(const RunPool&) = delete;
    QxPool* get() const { return pool_; }

private:
    QxPool* pool_ = nullptr;
};

// QXCRADLE.HANDLE names the cradle while the run is on, so that nobody starts
// a second one inside it; a null value takes the name away again.
class PublishedHandle {
public:
    PublishedHandle(QxKernel* kernel, QxCradleModule* cradle) : kernel_(kernel) {
        status_ = kernel->setNamedValue(kernel, kCradleHandleName, kHandleNameLength, kScopeProcess,
                                        kValuePointer, cradle, sizeof(void*), 0, 0);
    }
    ~PublishedHandle() {
        if (status_ == 0) {
            kernel_->setNamedValue(kernel_, kCradleHandleName, kHandleNameLength, kScopeProcess,
                                   kValuePointer, nullptr, 0, 0, 0);
        }
    }
    PublishedHandle(const PublishedHandle&) = delete;
    PublishedHandle& operator=(const PublishedHandle&) = delete;
    StatusCode status() const { return status_; }

private:
    QxKernel* kernel_;
    StatusCode status_;
};

// The file named by the last LOGCONFIGLOC, in the session encoding; none when
// the option was not given.
const QxArgvValue* logConfigValue(const QxArgvSet& arguments) {
    const QxArgvValue* value = nullptr;
    for (std::int32_t i = 0; i < arguments.optionCount; ++i) {
        const QxArgvOption* option = arguments.options[i];
        if (option->id == kOptionLogConfigLoc && option->valueCount > 0) value = option->values[0];
    }
    return value;
}

// A run whose output was lost has failed, as it does for the standard tools
// (a full disk, /dev/full): what failed to be written, the echo of the
// arguments or a line of the console, left its error on the stream.
bool standardOutputWasWritten() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

std::string narrow(const QxArgvValue& value) {
    return qxrt::utf16ToUtf8({value.text, static_cast<std::size_t>(value.length)});
}

}  // namespace

StatusCode runApplication(QxKernel* kernel, QxCradleModule* cradle, const CradleParams& params,
                          AppMainRoutine appMain, const char16_t* appName, char** argumentVector) {
    if (!kernel || !kernel->parseArguments || !appMain) return qx::kMissingObject;
    RunPool pool(kernel);
    if (!pool.get()) return qx::kOutOfMemory;

    char** vector = argumentVector ? argumentVector : params.argumentVector;
    QxArgvSet* arguments = nullptr;
    const StatusCode parsed =
        kernel->parseArguments(kernel, params.argumentCount, vector, params.optionTable, params.optionCount,
                               appName ? appName : u"", pool.get(), &arguments);
    if (parsed != 0) return parsed;

    PublishedHandle handle(kernel, cradle);
    if (handle.status() != 0) return handle.status();

    if (const QxArgvValue* file = logConfigValue(*arguments)) configureLoggingFromFile(kernel, narrow(*file));

    Application application(kernel);
    appMain(application.api(), arguments);
    if (application.runStatus() != 0 || !standardOutputWasWritten()) return qx::kCradleAppFailed;
    return qx::kCradleRunEnded;
}

}  // namespace qxcradle
