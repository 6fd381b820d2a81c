// qxBoot: the kernel library's one export. It makes the process's one kernel
// instance, or says in a text of its own why it could not.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "runtime/kernel/environment.h"
#include "runtime/kernel/diagnostics.h"
#include "runtime/kernel/kernel_instance.h"

namespace {

// The caller's text buffer and its length, the capacity in bytes on entry:
// the smaller of the capacity and the text's length plus one is copied (the
// NUL included when it fits), and the length becomes that count less one.
void copyFailureText(std::string_view text, char* buffer, std::int64_t* length) {
    if (!length) return;
    const std::int64_t capacity = *length;
    *length = 0;
    if (!buffer || capacity <= 0) return;
    const auto count = std::min<std::int64_t>(capacity, static_cast<std::int64_t>(text.size()) + 1);
    const auto fromText = std::min<std::int64_t>(count, static_cast<std::int64_t>(text.size()));
    std::memcpy(buffer, text.data(), static_cast<std::size_t>(fromText));
    if (count > fromText) buffer[fromText] = '\0';
    *length = count - 1;
}

bool traceRequested() { return qxrt::environmentValue("QX_RTRACE_ON") == "YES"; }

}  // namespace

extern "C" __attribute__((visibility("default"))) QxKernel* qxBoot(std::int64_t argumentCount,
                                                                   char** argumentVector, char* text,
                                                                   std::int64_t* textLength) {
    if (qxrt::Kernel::live()) {
        copyFailureText("The runtime kernel is already started", text, textLength);
        return nullptr;
    }
    try {
        qxrt::enableTrace(traceRequested());
        auto* kernel = new qxrt::Kernel(argumentCount, argumentVector);
        qxrt::traceLine("qxBoot: kernel started");
        return kernel->api();
    } catch (const std::bad_alloc&) {
        copyFailureText("Not enough memory to start the runtime kernel", text, textLength);
        return nullptr;
    }
}
