// The TCP module qxitcp: loaded by name through the kernel; the program asks
// it whether a host name given for file staging is usable.
#include <cstdarg>
#include <new>
#include <string>

#include "qx/kernel.h"
#include "qx/tcp.h"
#include "runtime/tcp/host_check.h"

namespace qxtcp {
namespace {

// The public table comes first so that the module pointer converts back.
struct TcpModule {
    QxTcpModule table;
    QxContext* context;  // where refusals are recorded: the context given at creation
};

constexpr std::int64_t kSeverityError = 4;

void recordRefusal(QxContext* context, StatusCode status, ...) {
    if (!context || !context->recordStatus) return;
    va_list args;
    va_start(args, status);
    context->recordStatus(context, kSeverityError, static_cast<std::int32_t>(status), args);
    va_end(args);
}

// The last argument is the caller's address-family wish; every value is
// served alike, because a name only has to resolve to some address for the
// grid nodes to reach it (the program passes 2).
StatusCode resolveHost(QxTcpModule* tcp, const char16_t* host, std::int64_t length, void*, void*,
                       void*, std::int32_t) {
    const std::u16string_view text =
        host && length > 0 ? std::u16string_view(host, static_cast<std::size_t>(length))
                           : std::u16string_view();
    const HostVerdict verdict = checkHost(text);
    if (verdict.status != 0) {
        // The kernel's text for the status takes the host and the reason,
        // both NUL-terminated.
        const std::u16string name(text);
        recordRefusal(reinterpret_cast<TcpModule*>(tcp)->context, verdict.status, name.c_str(),
                      verdict.why.c_str());
    }
    return verdict.status;
}

void releaseModule(QxModule* module) { delete reinterpret_cast<TcpModule*>(module); }

}  // namespace
}  // namespace qxtcp

extern "C" [[gnu::visibility("default")]] QxModule* qxModuleCreate(QxKernel*, QxContext* context) {
    auto* module = new (std::nothrow) qxtcp::TcpModule{};
    if (!module) return nullptr;
    module->table.base.structSize = sizeof(QxTcpModule);
    module->table.base.release = qxtcp::releaseModule;
    module->table.resolveHost = qxtcp::resolveHost;
    module->context = context;
    return &module->table.base;
}
