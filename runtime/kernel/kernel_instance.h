// The kernel instance: one per process, made by qxBoot and ended by
// terminate. The public QxKernel stands first, so the pointer the program
// holds converts back to the instance; every other piece is a member that
// cleans up after itself, in the reverse order of the declarations.
#pragma once

#include <cstdint>
#include <string>

#include "qx/kernel.h"
#include "runtime/kernel/catalogs.h"
#include "runtime/kernel/context.h"
#include "runtime/kernel/modules.h"
#include "runtime/kernel/named_values.h"
#include "runtime/kernel/pool.h"
#include "runtime/kernel/system_info.h"
#include "runtime/kernel/task.h"

namespace qxrt {

// The logging system and the locale service come from their own pieces and
// may be absent; each owner hands its object back to its maker.
class LoggingSystemOwner {
public:
    LoggingSystemOwner() = default;
    LoggingSystemOwner(const LoggingSystemOwner&) = delete;
    LoggingSystemOwner& operator=(const LoggingSystemOwner&) = delete;
    ~LoggingSystemOwner();
    void reset(QxLoggingSystem* system);
    QxLoggingSystem* get() const { return system_; }

private:
    QxLoggingSystem* system_ = nullptr;
};

class LocaleServiceOwner {
public:
    LocaleServiceOwner() = default;
    LocaleServiceOwner(const LocaleServiceOwner&) = delete;
    LocaleServiceOwner& operator=(const LocaleServiceOwner&) = delete;
    ~LocaleServiceOwner();
    void reset(QxLocaleService* service);
    QxLocaleService* get() const { return service_; }

private:
    QxLocaleService* service_ = nullptr;
};

class Kernel;

// Makes its kernel the live instance for as long as it stands; declared right
// after the public table, it ends after every other member, which may still
// call into the kernel while they close.
class LiveMark {
public:
    explicit LiveMark(Kernel* kernel);
    LiveMark(const LiveMark&) = delete;
    LiveMark& operator=(const LiveMark&) = delete;
    ~LiveMark();
};

class Kernel {
public:
    Kernel(std::int64_t argumentCount, char** argumentVector);
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;
    ~Kernel();

    // The one live instance, or null.
    static Kernel* live();
    // The instance behind a kernel pointer; null when it is not the live one.
    static Kernel* from(QxKernel* kernel);

    QxKernel* api() { return &api_; }
    MessageCatalogs& catalogs() { return catalogs_; }
    TaskContext& context() { return context_; }
    PoolRegistry& pools() { return pools_; }
    ModuleLoader& modules() { return modules_; }
    NamedValues& namedValues() { return namedValues_; }
    const SystemIdentity& identity() const { return identity_; }
    std::int64_t argumentCount() const { return argumentCount_; }
    char** argumentVector() const { return argumentVector_; }

private:
    QxKernel api_;  // first: the program's pointer converts back to the instance
    LiveMark liveMark_;
    QxSystemServices services_;
    void* messageObject_;  // what the default message cell holds
    std::int64_t argumentCount_;
    char** argumentVector_;  // the program's; it lives as long as the process
    SystemIdentity identity_;
    NamedValues namedValues_;
    TaskContext context_;
    Task mainTask_;
    ModuleLoader modules_;   // unloaded after everything made from them is gone
    PoolRegistry pools_;     // pools left at the end go before the modules
    MessageCatalogs catalogs_;  // closed before the pools they live in
    LocaleServiceOwner localeService_;
    LoggingSystemOwner loggingSystem_;  // ended first: it may use all of the above
};

}  // namespace qxrt
