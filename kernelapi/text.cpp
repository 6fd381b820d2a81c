/*
 * Implements the counted UTF-16 routines and the helpers for 8-bit arguments. Case mapping and
 * both caseless comparisons go through one table lookup, with the direction fixed at compile time.
 * The two forms of joinWide differ just in how they fetch their pieces; a shared joiner keeps
 * track of the room and ends the text. Apart from dupWide and dupArgString, which return new
 * memory, the routines work in the buffers of the caller.
 */
#include "kernelapi/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <span>

#include "kernelapi/case_table.h"

namespace zeljixo {
namespace {

using Deltas = std::span<const std::int8_t, kCaseMappedBlocks * kCaseBlockSize>;

// One unit through one direction of the case table.
char16_t mapCase(char16_t unit, Deltas deltas, const CasePair* pairs) {
    // A negative entry marks a block in which no unit changes. Otherwise the entry is already the
    // offset of the block's first delta, not a block number, so the low bits of the unit are
    // simply added.
    const std::int16_t block = caseTable.blockIndex[unit >> kCaseBlockShift];
    if (block < 0) return unit;
    const std::int8_t delta =
        deltas[static_cast<std::size_t>(block) + (unit & (kCaseBlockSize - 1))];
    // A delta is 8 bits wide, so it can't express distant pairs such as U+017F to U+0053, which
    // lie 300 apart. The escape value sends such units to the pair list.
    if (delta != kCasePairEscape) return static_cast<char16_t>(unit + delta);
    // The list ends with a pair whose from is 0, so unit 0 can't have an entry of its own.
    for (const CasePair* pair = pairs; pair->from != 0; ++pair) {
        if (pair->from == unit) return pair->to;
    }
    return unit;
}

char16_t lowerUnit(char16_t unit) {
    return mapCase(unit, caseTable.lowerDeltas, caseTable.lowerPairs.data());
}

char16_t upperUnit(char16_t unit) {
    return mapCase(unit, caseTable.upperDeltas, caseTable.upperPairs.data());
}

template <char16_t (*map)(char16_t)>
void mapInPlace(char16_t* buffer, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) buffer[i] = map(buffer[i]);
}

template <char16_t (*map)(char16_t)>
int equalMapped(const char16_t* a, std::int64_t aCount, const char16_t* b, std::int64_t bCount) {
    // Comes before any read, so a null text is harmless when the counts differ.
    if (aCount != bCount) return 0;
    for (std::int64_t i = 0; i < aCount; ++i) {
        if (map(a[i]) != map(b[i])) return 0;
    }
    return 1;
}

// Writes the pieces of joinWide one after the other; both forms of joinWide
// feed it.
class WideJoiner {
public:
    // A negative capacity gives up one unit for the final zero: -5 leaves room for 4. Adding 1
    // before negating keeps the smallest 64-bit value from overflowing.
    WideJoiner(char16_t* destination, std::int64_t capacity, char16_t separator)
        : destination_(destination),
          endsInZero_(capacity < 0),
          room_(capacity < 0 ? -(capacity + 1) : capacity),
          separator_(separator) {}

    // False once the room is used up: the pieces after it are not read.
    bool add(const char16_t* text, std::int64_t count) {
        // Reached with no room when the capacity was 0 or -1; not even a separator may be written
        // then.
        if (room_ == 0) return false;
        // Uses a flag rather than written_ == 0, because an empty first piece must still be
        // followed by a separator: three empty pieces joined with '.' give "..".
        if (separator_ != kNoSeparator && !first_) put(&separator_, 1);
        first_ = false;
        // After a separator that took the last unit of room this copies nothing.
        put(text, std::min(room_, count));
        return room_ > 0;
    }

    // Ends the text and returns the units written, without the zero unit and
    // the blanks.
    std::int64_t finish() {
        if (endsInZero_) {
            // Always inside the destination, since the constructor kept this unit out of room_.
            destination_[written_] = 0;
        } else {
            // With capacity 10 and "ab,,cd" written, room_ is 4, so four blanks follow.
            std::fill_n(destination_ + written_, room_, u' ');
        }
        return written_;
    }

private:
    // The caller must keep count within room_, as nothing is checked here. The sum of written_ and
    // room_ stays constant.
    void put(const char16_t* units, std::int64_t count) {
        std::copy_n(units, count, destination_ + written_);
        written_ += count;
        room_ -= count;
    }

    char16_t* destination_;
    bool endsInZero_;
    std::int64_t room_;
    char16_t separator_;
    std::int64_t written_ = 0;
    bool first_ = true;
};

// Independent of the locale, unlike std::toupper, so bytes above 0x7F never change.
char asciiUpper(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

bool isLineEnd(char byte) { return byte == '\n' || byte == '\r'; }

}  // namespace

std::int64_t getWideLength(const char16_t* text) {
    // A string view must not be built from a null pointer, so null is answered first.
    if (text == nullptr) return 0;
    return static_cast<std::int64_t>(std::u16string_view(text).size());
}

void fillWide(char16_t* buffer, char16_t unit, std::uint64_t count) {
    std::fill_n(buffer, count, unit);
}

int compareWide(const char16_t* a, const char16_t* b, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void lowerWide(char16_t* buffer, std::int64_t count) { mapInPlace<lowerUnit>(buffer, count); }

void upperWide(char16_t* buffer, std::int64_t count) { mapInPlace<upperUnit>(buffer, count); }

char16_t upperWideChar(char16_t unit) { return upperUnit(unit); }

int equalWideNoCase(const char16_t* a, std::int64_t aCount, const char16_t* b,
                    std::int64_t bCount) {
    return equalMapped<lowerUnit>(a, aCount, b, bCount);
}

int equalWideNoCaseUpper(const char16_t* a, std::int64_t aCount, const char16_t* b,
                         std::int64_t bCount) {
    return equalMapped<upperUnit>(a, aCount, b, bCount);
}

std::int64_t findWideChar(const char16_t* text, std::int64_t count, char16_t unit) {
    if (text == nullptr) return -1;
    for (std::int64_t i = 0; i < count; ++i) {
        if (text[i] == unit) return i;
    }
    return -1;
}

std::int64_t findWide(const char16_t* haystack, std::int64_t haystackCount, const char16_t* needle,
                      std::int64_t needleCount) {
    // Must come before the loop, which reads needle[0]; an empty needle may be null.
    if (needleCount == 0) return 0;
    // The bound keeps the comparison within the haystack: with 5 units and a needle of 3, the last
    // start tried is 2. A longer needle skips the loop.
    for (std::int64_t i = 0; i + needleCount <= haystackCount; ++i) {
        if (haystack[i] == needle[0] &&
            std::equal(needle + 1, needle + needleCount, haystack + i + 1)) {
            return i;
        }
    }
    return -1;
}

std::int64_t joinWide(char16_t* destination, std::int64_t capacity, char16_t separator,
                      std::int64_t pieceCount, ...) {
    WideJoiner joiner(destination, capacity, separator);
    va_list args;
    va_start(args, pieceCount);
    for (std::int64_t i = 0; i < pieceCount; ++i) {
        const auto* text = va_arg(args, const char16_t*);
        const auto count = va_arg(args, std::int64_t);
        // Leaves the remaining arguments unread, which va_end permits.
        if (!joiner.add(text, count)) break;
    }
    va_end(args);
    return joiner.finish();
}

std::int64_t joinWide(char16_t* destination, std::int64_t capacity, char16_t separator,
                      std::initializer_list<std::u16string_view> pieces) {
    WideJoiner joiner(destination, capacity, separator);
    for (std::u16string_view piece : pieces) {
        if (!joiner.add(piece.data(), static_cast<std::int64_t>(piece.size()))) break;
    }
    return joiner.finish();
}

void dupWide(QxPool* pool, const char16_t* text, std::int64_t count, char16_t** out) {
    if (text == nullptr || count == 0) return;
    // Bytes, not units: 5 units make 10 bytes, and the request adds 2 for the zero unit.
    const auto bytes = static_cast<std::uint64_t>(count) * sizeof(char16_t);
    auto* copy =
        static_cast<char16_t*>(pool->allocate(pool, bytes + sizeof(char16_t), kPoolZeroFill));
    *out = copy;
    // The pool zero-filled the unit after the copy.
    if (copy != nullptr) std::memcpy(copy, text, bytes);
}

int equalArgNoCase(const char* text, const char* literal, std::int32_t literalLength) {
    const std::string_view word(text);
    // The literal may be longer than literalLength, as its bytes past that length are not read.
    if (word.size() != static_cast<std::size_t>(literalLength)) return 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (asciiUpper(word[i]) != asciiUpper(literal[i])) return 0;
    }
    return 1;
}

char* dupArgString(const char* text) {
    if (text == nullptr) return nullptr;
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length + 1);
    // The length test keeps an empty text from reading the byte before the copy.
    if (length > 0 && isLineEnd(copy[length - 1])) copy[length - 1] = '\0';
    return copy;
}

}  // namespace zeljixo
