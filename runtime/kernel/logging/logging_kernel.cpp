// The logging system as the kernel makes it: wired to the kernel's formatter,
// message texts and task contexts. Kept apart so that the rest of the logging
// system can be built and measured without the kernel core.
#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/logging/logging_system.h"

namespace qxrt {

LoggingServices kernelLoggingServices(QxKernel* kernel) {
    LoggingServices services;
    services.formatCode = [kernel](std::int64_t code, va_list args, std::u16string& out) {
        return formatCodeText(kernel, code, args, out);
    };
    services.formatText = [](std::u16string_view format, va_list args, std::u16string& out) {
        return formatToString(format, nullptr, args, out);
    };
    services.takeRecorded = [](QxContext* context) { return takeRecordedStatuses(context); };
    return services;
}

QxLoggingSystem* createLoggingSystem(QxKernel* kernel) { return createLoggingSystemWith(kernelLoggingServices(kernel)); }

}  // namespace qxrt
