// The system's Unicode case table: constant data, generated into
// case_table.cpp by tools/gen_case_table.py.
//
// A unit u finds its block entry e = blockIndex[u >> 7]. A negative entry
// means that no unit of the block changes case. Otherwise e is the offset of
// the block's 128 deltas in both delta tables: the direction's delta at
// e + (u & 127) is added to u (modulo 65536); kCasePairEscape sends the unit to
// the direction's pair list instead, which holds the few mappings whose
// difference does not fit a signed byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zeljixo {

inline constexpr unsigned kCaseBlockShift = 7;
inline constexpr std::size_t kCaseBlockSize = std::size_t{1} << kCaseBlockShift;
inline constexpr std::size_t kCaseBlockCount = 65536 / kCaseBlockSize;
inline constexpr std::size_t kCaseMappedBlocks = 19;
inline constexpr std::int8_t kCasePairEscape = -128;

// One mapping of a pair list; a pair whose from is 0 ends the list.
struct CasePair {
    char16_t from;
    char16_t to;
};

struct CaseTable {
    std::array<std::int16_t, kCaseBlockCount> blockIndex;
    std::array<std::int8_t, kCaseMappedBlocks * kCaseBlockSize> upperDeltas;
    std::array<std::int8_t, kCaseMappedBlocks * kCaseBlockSize> lowerDeltas;
    std::array<CasePair, 20 + 1> upperPairs;  // 20 pairs and the end
    std::array<CasePair, 19 + 1> lowerPairs;  // 19 pairs and the end
};

extern const CaseTable caseTable;

}  // namespace zeljixo
