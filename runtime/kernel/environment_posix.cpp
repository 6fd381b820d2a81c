/*
 * Copies the value getenv finds, keeping an empty variable distinct from an unset one.
 */
#include <cstdlib>

#include "runtime/kernel/environment.h"

namespace qxrt {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace qxrt
