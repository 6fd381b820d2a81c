// libFuzzer target for the kernel's formatter.
//
// Input: one control byte, then a signature up to the first 0 byte, then the
// format. Without a 0 byte the whole rest is the format and there is no
// signature. Format bytes are UTF-16 units of their own value, except that
// 0xFF takes the next two bytes as one unit (low byte first), so surrogates
// and other non-Latin units are reachable.
//
// The control byte picks the buffer capacity (low 6 bits, minus 2, so
// -2...61) and, in bit 6, whether to drop the signature.
//
// The arguments: a C variadic call cannot be built at run time, so every
// call passes the same 40 integer-sized slots. On the x86-64 and AArch64
// Linux calling conventions each integer or pointer argument of a variadic
// call takes one 8-byte slot, so a slot holds a 64-bit length, a pointer or a
// 32-bit integer alike. With a signature the slots are filled as the
// signature's letters say (exactly sized heap texts, so ASan sees any read
// past a counted text); without one every slot is 0, which is a sound value
// for every kind (length 0, null text, number 0), so whatever the format
// declares can be read. The formatter reads at most 32 arguments, fewer than
// the 40 passed.
#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/kernel/format.h"
#include "runtime/kernel/kernel_parts.h"

namespace {

constexpr std::size_t kSlots = 40;
static_assert(kSlots > static_cast<std::size_t>(qxrt::kMaxFormatArguments));
static_assert(sizeof(std::intptr_t) == 8, "the slots assume 64-bit variadic argument slots");

void check(bool ok) {
    if (!ok) std::abort();
}

// The arguments a signature asks for, in slots the harness owns.
class Arguments {
public:
    explicit Arguments(const char* signature) {
        slots_.fill(0);
        if (!signature) return;
        std::size_t slot = 0;
        for (const char* letter = signature; *letter && slot + 2 <= kSlots;) {
            if (letter[0] == 'f' && letter[1] == 's') {
                addCounted(slot);
                slot += 2;
                letter += letter[2] == '*' ? 3 : 2;
            } else if (letter[0] == 's') {
                addTerminated(slot++);
                ++letter;
            } else if (letter[0] == 'i') {
                static constexpr std::int32_t kNumbers[] = {0, -1, 42, INT32_MIN, INT32_MAX};
                slots_[slot] = kNumbers[slot % std::size(kNumbers)];
                ++slot;
                ++letter;
            } else {
                break;  // where the formatter stops reading too
            }
        }
    }

    template <std::size_t... I>
    StatusCode toBuffer(std::u16string_view format, const char* signature, char16_t* buffer,
                        std::int64_t capacity, std::int64_t* length, std::index_sequence<I...>) const {
        return callToBuffer(format, signature, buffer, capacity, length, slots_[I]...);
    }
    template <std::size_t... I>
    StatusCode toString(std::u16string_view format, const char* signature, std::u16string& out,
                        std::index_sequence<I...>) const {
        return callToString(format, signature, &out, slots_[I]...);
    }

private:
    static StatusCode callToBuffer(std::u16string_view format, const char* signature, char16_t* buffer,
                                   std::int64_t capacity, std::int64_t* length, ...) {
        va_list args;
        va_start(args, length);
        StatusCode status = qxrt::formatToBuffer(format, signature, args, buffer, capacity, length);
        va_end(args);
        return status;
    }
    static StatusCode callToString(std::u16string_view format, const char* signature, std::u16string* out, ...) {
        va_list args;
        va_start(args, out);
        StatusCode status = qxrt::formatToString(format, signature, args, *out);
        va_end(args);
        return status;
    }

    // Lengths that cover empty, negative, a null text and texts with surrogates.
    void addCounted(std::size_t slot) {
        static constexpr std::int64_t kLengths[] = {0, 1, 3, 7, -1, 12, 2, 5};
        std::int64_t length = kLengths[(slot / 2) % std::size(kLengths)];
        slots_[slot] = static_cast<std::intptr_t>(length);
        if (slot % 6 == 4) return;  // a null text
        std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
        auto& text = texts_.emplace_back(std::make_unique<char16_t[]>(size));
        for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char16_t>(i % 4 == 3 ? 0xD83D : u'a' + i);
        slots_[slot + 1] = reinterpret_cast<std::intptr_t>(text.get());
    }

    void addTerminated(std::size_t slot) {
        if (slot % 5 == 3) return;  // a null text
        std::size_t size = slot % 4;
        auto& text = texts_.emplace_back(std::make_unique<char16_t[]>(size + 1));
        for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char16_t>(i % 2 ? 0xDE00 : u'A' + slot);
        text[size] = 0;
        slots_[slot] = reinterpret_cast<std::intptr_t>(text.get());
    }

    std::array<std::intptr_t, kSlots> slots_;
    std::vector<std::unique_ptr<char16_t[]>> texts_;
};

std::u16string formatFromBytes(const std::uint8_t* data, std::size_t size) {
    std::u16string format;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            format += static_cast<char16_t>(data[i + 1] | data[i + 2] << 8);
            i += 2;
        } else {
            format += static_cast<char16_t>(data[i]);
        }
    }
    return format;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t control = data[0];
    const std::int64_t capacity = static_cast<std::int64_t>(control & 0x3F) - 2;
    const bool dropSignature = (control & 0x40) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string signatureText;
    const char* signature = nullptr;
    if (std::size_t zero = rest.find('\0'); zero != std::string_view::npos) {
        signatureText.assign(rest.substr(0, zero));
        rest.remove_prefix(zero + 1);
        if (!dropSignature) signature = signatureText.c_str();
    }
    std::u16string format = formatFromBytes(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());

    Arguments arguments(signature);
    constexpr auto slots = std::make_index_sequence<kSlots>{};

    std::u16string whole;
    StatusCode wholeStatus = arguments.toString(format, signature, whole, slots);

    // An exactly sized heap buffer, so that ASan sees a write past it; with no
    // room, one guard unit that must stay as it is.
    std::size_t units = capacity > 0 ? static_cast<std::size_t>(capacity) : 1;
    auto buffer = std::make_unique<char16_t[]>(units);
    std::fill_n(buffer.get(), units, char16_t{0xFFFE});
    std::int64_t length = -1;
    StatusCode status = arguments.toBuffer(format, signature, buffer.get(), capacity, &length, slots);

    check(length >= 0);
    if (capacity <= 0) {
        check(status != 0 && length == 0 && buffer[0] == 0xFFFE);
        return 0;
    }
    check(length < capacity && buffer[static_cast<std::size_t>(length)] == 0);
    check(wholeStatus == 0);
    std::u16string_view written(buffer.get(), static_cast<std::size_t>(length));
    if (status == 0) {
        check(written == whole);
    } else {
        // The part that fits: a prefix of the whole text, short by at most one
        // unit (the first half of a surrogate pair that the cut would split).
        check(whole.size() >= static_cast<std::size_t>(capacity) && whole.starts_with(written));
        check(length == capacity - 1 ||
              (length == capacity - 2 && whole[written.size()] >= 0xD800 && whole[written.size()] <= 0xDBFF));
    }
    return 0;
}
