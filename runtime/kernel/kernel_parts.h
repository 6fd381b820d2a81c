// How the pieces of the kernel library meet inside it. Each piece lives in its
// own files; the kernel core (kernel_instance.cpp) owns the instance and
// wires them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qx/kernel.h"
#include "qx/locale.h"
#include "qx/logging.h"
#include "qx/types.h"

namespace qxrt {

// --- formatter (format.cpp) -------------------------------------------------
// UTF-16 printf over a va_list. signature: the argument signature of the
// English text ("fs" counted string, "fs*" precision string, "s", "i"), or
// null to read the arguments as the format's own conversions say. Counted
// lengths are 64-bit, "%d"/"%x" take a 32-bit int, "%s" a NUL-terminated
// UTF-16 pointer. Positional conversions ("%2$s", "%4$*3$s") count every
// length as an argument of its own.
StatusCode formatToString(std::u16string_view format, const char* signature, va_list args,
                          std::u16string& out);
// The same into a caller's buffer; a text that does not fit (text plus its
// terminator) gives a non-zero status and never a write past capacity units.
StatusCode formatToBuffer(std::u16string_view format, const char* signature, va_list args,
                          char16_t* buffer, std::int64_t capacity, std::int64_t* outLength);

// --- kernel core (kernel_instance.cpp, messages.cpp, context.cpp, ...) -------
// The text of a code with its arguments: a catalog message (groups 91, 92) in
// the current language, or one of the kernel's own messages; a code nobody
// knows gives a line that names it in hexadecimal, with a non-zero status.
// The code travels widened with its sign; its low 32 bits count.
StatusCode formatCodeText(QxKernel* kernel, std::int64_t code, va_list args, std::u16string& out);

// What a module recorded in a task context, in order.
struct RecordedStatus {
    std::int64_t severity;
    std::int64_t status;
    std::u16string text;
};
std::vector<RecordedStatus> takeRecordedStatuses(QxContext* context);

// True in the debug kernel (qxmkd): extra checks and the -rtrace trace.
// Defined once per flavour (flavour/release.cpp, flavour/debug.cpp).
bool isDebugKernel();
// Writes one trace line on standard error when the debug kernel traces.
void traceLine(std::string_view line);

// --- logging system (logging*.cpp) ------------------------------------------
QxLoggingSystem* createLoggingSystem(QxKernel* kernel);
void destroyLoggingSystem(QxLoggingSystem* system);
// Configures from an XML file in the configuration format (LOGCONFIGLOC).
StatusCode configureLoggingFromFile(QxLoggingSystem* system, const std::string& path);

// --- locale service and clock (locale*.cpp, clock.cpp) ----------------------
QxLocaleService* createLocaleService(QxKernel* kernel);
void destroyLocaleService(QxLocaleService* service);
QxClock* systemClock();

}  // namespace qxrt
