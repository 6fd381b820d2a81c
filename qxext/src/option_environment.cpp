#include "qxext/src/option_environment.h"

#include <new>

#include "platform/platform.h"

namespace zeljixo {

void setQxPath(const std::string& value) {
    // A failure leaves the variable as it was; the kernel search reads it
    // again and says what it could not find.
    (void)platform::setEnvironment("QXPATH", value.c_str());
}

std::string qxPathForEcho() {
    try {
        std::optional<std::string> value = platform::getEnvironment("QXPATH");
        if (!value || value->size() >= kEchoValueBufferSize) return {};
        return std::move(*value);
    } catch (const std::bad_alloc&) {
        return {};  // as a value that does not fit
    }
}

}  // namespace zeljixo
