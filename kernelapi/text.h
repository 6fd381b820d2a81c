// The system's own string routines on counted UTF-16 text and on the 8-bit
// argument words of the command line.
//
// Counted text is a pointer and a count of 16-bit units; each unit stands on
// its own (a surrogate is an ordinary unit and never changes case), and no
// routine looks for a terminating zero unless it says so. Counts are trusted:
// a text must hold at least as many units as its count, and no count may be
// negative. Results 1/0 are true/false.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "qx/kernel.h"

namespace zeljixo {

// Units before the first zero unit; 0 for null.
std::int64_t getWideLength(const char16_t* text);

// The first count units of buffer become unit.
void fillWide(char16_t* buffer, char16_t unit, std::uint64_t count);

// -1, 0 or 1 by the first differing unit, compared as unsigned 16-bit values,
// with no case folding; 0 when all are equal or count is 0.
int compareWide(const char16_t* a, const char16_t* b, std::uint64_t count);

// Map count units in place through the case table.
void lowerWide(char16_t* buffer, std::int64_t count);
void upperWide(char16_t* buffer, std::int64_t count);
char16_t upperWideChar(char16_t unit);

// 1 when the texts have equal counts and equal lower cases (upper cases for
// the second). The case table is not symmetric, so the two can differ:
// U+017F and U+0073 are equal only by upper case, U+10A0 and U+10D0 only by
// lower case.
int equalWideNoCase(const char16_t* a, std::int64_t aCount, const char16_t* b,
                    std::int64_t bCount);
int equalWideNoCaseUpper(const char16_t* a, std::int64_t aCount, const char16_t* b,
                         std::int64_t bCount);

// Index of the first unit equal to unit, or -1 (also for a null text).
std::int64_t findWideChar(const char16_t* text, std::int64_t count, char16_t unit);

// Index of the first occurrence of the needle, or -1; an empty needle is
// found at 0 in any haystack.
std::int64_t findWide(const char16_t* haystack, std::int64_t haystackCount,
                      const char16_t* needle, std::int64_t needleCount);

// The separator value that joins pieces with nothing between them.
inline constexpr char16_t kNoSeparator = 0xFFFF;

// Joins pieces into destination and returns the units of text written
// (pieces and separators). A negative capacity -n: the destination holds n
// units and the text ends in a zero unit, so n - 1 units are room for text.
// A capacity n >= 0: n units of room, the rest filled with blanks and no zero
// unit written. Separators stand between pieces (also around empty ones)
// unless the separator is kNoSeparator; a piece longer than the room left is
// cut and nothing follows it.
//
// The C form takes pieceCount pairs of (const char16_t* text, std::int64_t
// count) after pieceCount: each count must really be a 64-bit value.
std::int64_t joinWide(char16_t* destination, std::int64_t capacity, char16_t separator,
                      std::int64_t pieceCount, ...);
// The same with the pieces' types checked.
std::int64_t joinWide(char16_t* destination, std::int64_t capacity, char16_t separator,
                      std::initializer_list<std::u16string_view> pieces);

// A zero-filled copy of count units from pool, followed by a zero unit, in
// *out. A null text or a count of 0 leaves *out as it was and allocates
// nothing; an exhausted pool leaves *out null.
void dupWide(QxPool* pool, const char16_t* text, std::int64_t count, char16_t** out);

// 1 when text (NUL-terminated, not null) is literalLength bytes long and
// equals literal with a-z taken as A-Z; every other byte compares exactly.
int equalArgNoCase(const char* text, const char* literal, std::int32_t literalLength);

// A copy from the standard heap (release with std::free), or null for a null
// text or no memory. One line feed or carriage return ending the text is
// dropped: "a\r\n" gives "a\r".
char* dupArgString(const char* text);

}  // namespace zeljixo
