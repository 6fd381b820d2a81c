/*
 * Builds the table of functions and objects that a program holds as its kernel, and leads calls
 * through that table back to the instance behind it. The functions that take a kernel pointer
 * check it with instanceOf, answer with a status or null when there is no instance, and otherwise
 * pass the work to a member such as the pools, the modules or the named values. They share one
 * pointer to the live instance, which is set before the later members are built and cleared after
 * they have ended, so calls made during start and shutdown still find the kernel.
 */
#include "runtime/kernel/kernel_instance.h"

#include <cstdarg>
#include <new>
#include <span>

#include "runtime/kernel/api_object.h"
#include "runtime/kernel/argv_parser.h"
#include "runtime/kernel/diagnostics.h"
#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/kernel_status.h"
#include "runtime/kernel/locale/locale_service.h"
#include "runtime/kernel/locale/message_language.h"
#include "runtime/kernel/wide_text.h"

namespace qxrt {
namespace {

Kernel* liveInstance = nullptr;

// Nothing may leave through the C interface: a failed allocation inside a
// call becomes the out-of-memory status (or a null object).
template <typename Call>
StatusCode guarded(Call call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return qx::kOutOfMemory;
    }
}

// The return type is taken from the call itself, so the same wrapper serves createPool and
// loadModule, and nullptr converts to either pointer type.
template <typename Call>
auto guardedPointer(Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A null pointer quietly gives null, while a pointer that is not the live kernel also trips the
// invariant check. Where that check lets the call go on, the caller sees null in both cases and
// refuses.
Kernel* instanceOf(QxKernel* kernel) {
    Kernel* instance = Kernel::from(kernel);
    checkInvariant(instance != nullptr || kernel == nullptr,
                   "a kernel call with a pointer that is not the live kernel");
    return instance;
}

StatusCode terminateKernel(QxKernel* kernel) {
    Kernel* instance = instanceOf(kernel);
    if (!instance) return qx::kMissingObject;
    // The table is a member of the instance, so the caller's pointer is dead after this line and
    // must not be read again, not even for the return value.
    delete instance;
    return 0;
}

QxPool* createPool(QxKernel* kernel, const std::uint64_t*, QxContext*, const char* name) {
    Kernel* instance = instanceOf(kernel);
    if (!instance) return nullptr;
    return guardedPointer([&] { return instance->pools().create(name ? name : "")->api(); });
}

QxModule* loadModule(QxKernel* kernel, const char16_t* name, std::int64_t nameLength,
                     QxContext* context) {
    Kernel* instance = instanceOf(kernel);
    if (!instance) return nullptr;
    // A caller without a context gets the kernel's own one, so the loader has somewhere to report
    // in either case.
    QxContext* reasons = context ? context : instance->context().api();
    return guardedPointer(
        [&] { return instance->modules().load(kernel, wideView(name, nameLength), reasons); });
}

QxTask* getCurrentTask(QxKernel* kernel) {
    Kernel* instance = instanceOf(kernel);
    return instance ? kernel->mainTask : nullptr;
}

StatusCode getNamedValue(QxKernel* kernel, const char16_t* name, std::int64_t nameLength,
                         std::int32_t type, void* value, std::int64_t* size) {
    Kernel* instance = instanceOf(kernel);
    if (!instance) return qx::kMissingObject;
    return guarded([&] { return instance->namedValues().get(wideView(name, nameLength), type, value, size); });
}

StatusCode setNamedValue(QxKernel* kernel, const char16_t* name, std::int64_t nameLength,
                         std::int32_t scope, std::int32_t type, const void* value, std::int64_t size,
                         std::int64_t, std::int64_t) {
    Kernel* instance = instanceOf(kernel);
    if (!instance) return qx::kMissingObject;
    return guarded(
        [&] { return instance->namedValues().set(wideView(name, nameLength), scope, type, value, size); });
}

StatusCode querySystemInfo(std::int32_t what, QxSystemInfo* info, std::uint32_t selector) {
    // No kernel pointer comes in here, so the live instance is looked up directly and may be null
    // once the kernel has ended.
    Kernel* instance = Kernel::live();
    if (!instance || !info) return qx::kMissingObject;
    // Both values must match, and the test comes before the fill, so a refused query leaves the
    // record as it was.
    if (what != kSystemInfoIdentity || selector != kSystemInfoSelector) return status::kQueryUnsupported;
    instance->identity().fill(*info);
    return 0;
}

StatusCode formatString(QxKernel* kernel, const QxObjectBlock*, const char16_t* format,
                        std::int64_t formatLength, char16_t* buffer, std::int64_t capacity,
                        std::int64_t* outLength, std::int64_t, va_list args) {
    if (!instanceOf(kernel) || !format) return qx::kMissingObject;
    return guarded([&] {
        return formatToBuffer(wideView(format, formatLength), nullptr, args, buffer, capacity, outLength);
    });
}

StatusCode formatMessage(QxKernel* kernel, const QxObjectBlock*, std::int64_t code, char16_t* buffer,
                         std::int64_t capacity, std::int64_t* outLength, va_list args) {
    if (!instanceOf(kernel)) return qx::kMissingObject;
    return guarded([&] {
        std::u16string text;
        const StatusCode formatted = formatCodeText(kernel, code, args, text);
        // The copy runs even when formatting failed, so the caller still receives whatever text
        // was produced. The formatting status wins over the copy status, which shows only when
        // formatting returned 0.
        const StatusCode copied = copyToBuffer(text, buffer, capacity, outLength);
        return formatted ? formatted : copied;
    });
}

StatusCode parseArguments(QxKernel* kernel, std::int64_t argumentCount, char** argumentVector,
                          const OptionDef* optionTable, std::uint32_t optionCount,
                          const char16_t* setName, QxPool* pool, QxArgvSet** result) {
    Kernel* instance = instanceOf(kernel);
    if (!instance || !pool || !result) return qx::kMissingObject;
    *result = nullptr;
    // Without a vector the caller's count means nothing, so both are replaced by the pair given to
    // the constructor.
    if (!argumentVector) {
        argumentCount = instance->argumentCount();
        argumentVector = instance->argumentVector();
    }
    if (!optionTable) optionCount = 0;
    return guarded([&]() -> StatusCode {
        // The first entry is the program itself.
        std::span<const char* const> words;
        // A count of 3 gives two words starting at entry 1, and a count of 1 or less leaves the
        // span empty. The test also keeps the subtraction from going negative before the cast.
        if (argumentVector && argumentCount > 1) {
            words = {argumentVector + 1, static_cast<std::size_t>(argumentCount - 1)};
        }
        const auto parsed = parseArgumentWords(words, {optionTable, optionCount});
        *result = buildArgvSet(pool, wideView(setName, -1), kArgvSetId, parsed);
        return *result ? 0 : qx::kOutOfMemory;
    });
}

}  // namespace

void LoggingSystemOwner::reset(QxLoggingSystem* system) {
    // The old object is destroyed before the new one is stored. After reset(nullptr) the
    // destructor finds nothing left to do, which lets ~Kernel end the service early.
    if (system_) destroyLoggingSystem(system_);
    system_ = system;
}
LoggingSystemOwner::~LoggingSystemOwner() { reset(nullptr); }

void LocaleServiceOwner::reset(QxLocaleService* service) {
    if (service_) destroyLocaleService(service_);
    service_ = service;
}
LocaleServiceOwner::~LocaleServiceOwner() { reset(nullptr); }

// Members are built in the order the class declares them, whatever this list says. The context and
// the catalogs receive the table's address while its slots are still null, so their constructors
// may keep it but cannot call through it.
Kernel::Kernel(std::int64_t argumentCount, char** argumentVector)
    : api_{},
      liveMark_(this),
      services_{sizeof(QxSystemServices), systemClock(), nullptr},
      messageObject_(this),
      argumentCount_(argumentCount),
      argumentVector_(argumentVector),
      identity_(SystemIdentity::ofThisProcess()),
      context_(&api_),
      modules_(),
      catalogs_(&api_, messageLanguage(), sessionCodeset()) {
    api_.structSize = sizeof(QxKernel);
    api_.terminate = &terminateKernel;
    api_.createPool = &createPool;
    api_.loadModule = &loadModule;
    api_.getCurrentTask = &getCurrentTask;
    api_.getNamedValue = &getNamedValue;
    api_.setNamedValue = &setNamedValue;
    api_.querySystemInfo = &querySystemInfo;
    api_.formatString = &formatString;
    api_.formatMessage = &formatMessage;
    api_.taskContext = context_.api();
    // The slot holds the address of the cell, not its content. The cell holds the instance
    // pointer, so a reader never finds it empty at the start.
    api_.defaultMessageObject = &messageObject_;
    api_.mainTask = mainTask_.api();
    api_.systemServices = &services_;
    api_.parseArguments = &parseArguments;

    // The services below may call back into the kernel while they start.
    localeService_.reset(createLocaleService(&api_));
    // Published before the logging system is created, so that one can already reach the locale
    // service through the table while it starts.
    api_.localeService = localeService_.get();
    loggingSystem_.reset(createLoggingSystem(&api_));
    api_.loggingSystem = loggingSystem_.get();
}

Kernel::~Kernel() {
    // The logging system goes first, while everything it may use still stands;
    // the members then end in reverse order.
    loggingSystem_.reset(nullptr);
    // Cleared at once, so members that end later read null here and not a pointer to a destroyed
    // object.
    api_.loggingSystem = nullptr;
    localeService_.reset(nullptr);
    api_.localeService = nullptr;
}

// Only the table is built at this point, so the address is stored and nothing else is touched. If
// a later step of the Kernel constructor throws, the destructor below still takes the mark away.
LiveMark::LiveMark(Kernel* kernel) { liveInstance = kernel; }
LiveMark::~LiveMark() { liveInstance = nullptr; }

Kernel* Kernel::live() { return liveInstance; }

Kernel* Kernel::from(QxKernel* kernel) {
    // Only addresses are compared and the given pointer is never followed, so a stale or foreign
    // one can be turned away without reading its memory.
    if (!kernel || !liveInstance || kernel != liveInstance->api()) return nullptr;
    return implFrom<Kernel>(kernel);
}

}  // namespace qxrt
