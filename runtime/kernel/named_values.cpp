/*
 * Keeps a table of values under exact names and moves data between callers' buffers and that
 * table. A set checks the request, builds a complete entry aside and only then puts it in place,
 * so a refused request leaves the earlier value as it was. A get looks up the name, insists on the
 * stored type and then writes the result by that type's own rules for value and size. The address
 * handed out for a byte value points into the table and holds only until the name is set again or
 * removed, or the table goes.
 */
#include "runtime/kernel/named_values.h"

#include <cstring>

#include "runtime/kernel/diagnostics.h"
#include "runtime/kernel/format.h"
#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/kernel_status.h"
#include "runtime/kernel/utf.h"
#include "runtime/kernel/wide_text.h"

namespace qxrt {
namespace {

bool knownScope(std::int32_t scope) { return scope == kScopeProcess || scope == kScopeRequest; }
bool knownType(std::int32_t type) {
    return type == kValueByteFlag || type == kValueText || type == kValuePointer;
}

// Handles are published under names such as ZELJIXO.HANDLE and QXCRADLE.HANDLE.
bool namesAHandle(std::u16string_view name) { return name.ends_with(u".HANDLE"); }

// The early return spares an untraced kernel the conversion of the name and the joining of the
// line.
void traceCall(std::string_view call, std::u16string_view name, std::string_view detail) {
    if (!tracing()) return;
    traceLine(std::string(call) + " " + utf16ToUtf8(name) + " " + std::string(detail));
}

}  // namespace

// Expects a value that is not null; set handles null before it gets here. On an error the out
// entry may be partly filled, and set then drops it.
StatusCode NamedValues::makeValue(std::u16string_view name, std::int32_t scope, std::int32_t type,
                                  const void* value, std::int64_t size, Value& out) {
    out.scope = scope;
    out.type = type;
    switch (type) {
        case kValueByteFlag:
            out.flag = *static_cast<const std::uint8_t*>(value);
            return 0;
        case kValuePointer: {
            out.handle = namesAHandle(name);
            // The name alone decides, and the size of a handle is not looked at: a handle set with
            // size 0 is stored all the same.
            if (out.handle) {
                out.pointer = value;
                return 0;
            }
            if (size < 0) return status::kValueRequestInvalid;
            const auto* bytes = static_cast<const std::byte*>(value);
            out.bytes.assign(bytes, bytes + size);
            return 0;
        }
        case kValueText: {
            // Sizes count bytes, so an odd one would end in the middle of a UTF-16 unit.
            if (size < 0 || size % 2 != 0) return status::kValueRequestInvalid;
            const auto* text = static_cast<const char16_t*>(value);
            // Size 0 means that the text runs to its NUL. Any other size needs no NUL: 6 bytes
            // give 3 units.
            out.text = size == 0 ? std::u16string(text, wideLength(text))
                                 : std::u16string(text, static_cast<std::size_t>(size / 2));
            return 0;
        }
        default:
            return status::kValueRequestInvalid;
    }
}

StatusCode NamedValues::set(std::u16string_view name, std::int32_t scope, std::int32_t type,
                            const void* value, std::int64_t size) {
    if (name.empty() || !knownScope(scope) || !knownType(type)) {
        traceCall("setNamedValue", name, "-> refused");
        return status::kValueRequestInvalid;
    }
    // A removal passes the same checks as a set, so scope and type must be known ones, but neither
    // is compared with the stored entry.
    if (!value) {
        const bool removed = values_.erase(std::u16string(name)) > 0;
        traceCall("setNamedValue", name, removed ? "-> removed" : "-> nothing to remove");
        return removed ? 0 : status::kValueAbsent;
    }
    // The braces zero the members that the value's type does not use.
    Value made{};
    if (const StatusCode status = makeValue(name, scope, type, value, size, made)) return status;
    values_.insert_or_assign(std::u16string(name), std::move(made));
    traceCall("setNamedValue", name, "scope " + std::to_string(scope) + " type " + std::to_string(type));
    return 0;
}

StatusCode NamedValues::copyOut(const Value& held, void* value, std::int64_t* size) {
    switch (held.type) {
        case kValueByteFlag:
            *static_cast<std::uint8_t*>(value) = held.flag;
            return 0;
        case kValuePointer: {
            // A missing size or a capacity of 0 counts as not stated. Any other capacity must hold
            // an address: with 8-byte pointers, 4 is refused.
            if (size && *size != 0 && *size < static_cast<std::int64_t>(sizeof(void*))) {
                return kTextTruncated;
            }
            const void* pointer = held.handle ? held.pointer : held.bytes.data();
            std::memcpy(value, &pointer, sizeof(void*));
            if (size) {
                *size = held.handle ? static_cast<std::int64_t>(sizeof(void*))
                                    : static_cast<std::int64_t>(held.bytes.size());
            }
            return 0;
        }
        default: {
            // Text: *size is the caller's capacity in bytes. A text that does
            // not fit is not cut; *size then tells the room it needs.
            if (!size) return status::kValueRequestInvalid;
            // The room includes the NUL, the size reported on success does not. For "abcdef" 14
            // bytes are needed: a capacity of 12 fails and comes back as 14, while 14 succeeds and
            // comes back as 12.
            const auto needed = static_cast<std::int64_t>((held.text.size() + 1) * sizeof(char16_t));
            if (*size < needed) {
                *size = needed;
                return kTextTruncated;
            }
            auto* out = static_cast<char16_t*>(value);
            std::memcpy(out, held.text.data(), held.text.size() * sizeof(char16_t));
            out[held.text.size()] = 0;
            *size = needed - static_cast<std::int64_t>(sizeof(char16_t));
            return 0;
        }
    }
}

StatusCode NamedValues::get(std::u16string_view name, std::int32_t type, void* value,
                            std::int64_t* size) const {
    const auto found = values_.find(std::u16string(name));
    if (found == values_.end()) {
        traceCall("getNamedValue", name, "-> absent");
        return status::kValueAbsent;
    }
    if (found->second.type != type) {
        traceCall("getNamedValue", name, "-> another type");
        return status::kValueTypeMismatch;
    }
    // Checked after the lookup and the type, so a call without a buffer still learns first that
    // the name is absent or of another type.
    if (!value) return status::kValueRequestInvalid;
    const StatusCode status = copyOut(found->second, value, size);
    traceCall("getNamedValue", name, status == 0 ? "-> found" : "-> does not fit");
    return status;
}

}  // namespace qxrt
