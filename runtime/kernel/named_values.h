// The kernel's named values: small settings and handles that modules and the
// program publish to each other by name (QXCRADLE.HANDLE, ZELJIXO.HANDLE ...).
//
// One name space: a name holds one value of one type; setting it again, in
// either scope, replaces it, and the scope is kept with the value. A set with
// a null value removes the name.
//
// Type 5 serves two uses that the callers cannot tell apart by the size: a
// handle (the address of an object that lives on, such as the run's record,
// published under a name ending in ".HANDLE") and bytes by reference (such as
// QXJNI.JREOPTIONS, whose caller frees its buffer right after the call, and
// whose byte count may well be 8). A handle is kept as the pointer itself and
// never read through; every other type-5 value is copied, and a get hands out
// the address of the kernel's own copy with its byte count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
        const void* pointer;       // type 5, a handle: the pointer itself, never read through
        std::vector<std::byte> bytes;  // type 5, anything else: the kernel's copy
        bool handle;               // type 5: which of the two
        std::u16string text;       // type 4
    };
    std::unordered_map<std::u16string, Value> values_;

    static StatusCode makeValue(std::u16string_view name, std::int32_t scope, std::int32_t type,
                                const void* value, std::int64_t size, Value& out);
    static StatusCode copyOut(const Value& held, void* value, std::int64_t* size);
};

}  // namespace qxrt
