// The kernel's named values: small settings and handles that modules and the
// program publish to each other by name (QXCRADLE.HANDLE, ZELJIXO.HANDLE ...).
//
// One name space: a name holds one value of one type; setting it again, in
// either scope, replaces it, and the scope is kept with the value. A set with
// a null value removes the name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qx/kernel.h"

namespace qxrt {

class NamedValues {
public:
    StatusCode set(std::u16string_view name, std::int32_t scope, std::int32_t type, const void* value,
                   std::int64_t size);
    StatusCode get(std::u16string_view name, std::int32_t type, void* value, std::int64_t* size) const;

private:
    struct Value {
        std::int32_t scope;
        std::int32_t type;
        std::uint8_t flag;         // type 0
        const void* pointer;       // type 5: the pointer itself, never read through
        std::u16string text;       // type 4
    };
    std::unordered_map<std::u16string, Value> values_;

    static StatusCode makeValue(std::int32_t scope, std::int32_t type, const void* value,
                                std::int64_t size, Value& out);
    static StatusCode copyOut(const Value& held, void* value, std::int64_t* size);
};

}  // namespace qxrt
