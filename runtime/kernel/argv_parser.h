// The kernel's argument parser: reads an argument vector against a program's
// option table and the kernel's own options, and builds the parse result
// (QxArgvSet, QxArgvOption, QxArgvValue) that the hosted main routine reads.
//
// Words: "-KEYWORD" matches a keyword of the program's table, then of the
// kernel's own options, ignoring ASCII case. An option of kind 7 takes the
// next word as its value unless that word is itself an option ('-' first);
// without one it gets an empty value, so that it always has one. Kind 12
// takes none. The start-up options "-set NAME VALUE", "-rtrace" and
// "-setqxpath DIRS", which acted before the kernel existed, are consumed,
// spelled as the start-up scan knows them; their operands are taken as that
// scan takes values (the name always, a value unless it is an option). Any
// other "-word" is an option with the id kOptionUnknown and the word without
// its '-' as name; a word that is neither an option nor a value is an unknown
// option too, named as typed. Every occurrence is an option of its own, in
// the order of the vector. Words are UTF-8; names and values become
// NUL-terminated UTF-16.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qx/argv.h"
#include "qx/cradle.h"
#include "qx/kernel.h"

namespace qxrt {

struct ParsedOption {
    std::u16string name;
    std::uint32_t id;
    std::vector<std::u16string> values;

    bool operator==(const ParsedOption&) const = default;
};

// The words after the program name.
std::vector<ParsedOption> parseArgumentWords(std::span<const char* const> words,
                                             std::span<const OptionDef> table);

// Builds the records in the pool (zero-filled, so the reserved words are 0).
// Values are numbered from 1 within their option. Null on a failed
// allocation; what was taken goes with the pool.
QxArgvSet* buildArgvSet(QxPool* pool, std::u16string_view setName, std::uint32_t setId,
                        const std::vector<ParsedOption>& options);

// The id of the one set a parse gives.
inline constexpr std::uint32_t kArgvSetId = 1;

}  // namespace qxrt
