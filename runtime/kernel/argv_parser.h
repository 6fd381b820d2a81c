// The kernel's argument parser: reads an argument vector against a program's
// option table and the kernel's own options, and builds the parse result
// (QxArgvSet, QxArgvOption, QxArgvValue) that the hosted main routine reads.
//
// Words: "-KEYWORD" matches a keyword of the program's table, then of the
// kernel's own options, ignoring ASCII case. An option of kind 7 takes the
// next word as its value unless that word is itself an option; without one it
// gets an empty value, so that it always has one. Kind 12 takes none. A word
// is an option when it begins with '-' and holds no blank: a word with a
// blank ("-nonews -memsize 1G") is never an option's name, so it is a value.
// The options that take a password (the kernel's METAPASS, and every option
// of kind 7 whose keyword ends in PASS or PASSWORD, as the program's
// GRIDPASSWORD does) take the next word whatever it holds, so that a password
// that begins with '-' is never taken for an option and shown. A value wholly
// enclosed in one pair of double quotes or apostrophes is the text between
// them; parentheses stay. The start-up options "-set NAME VALUE", "-rtrace"
// and "-setqxpath DIRS", which acted before the kernel existed, are consumed,
// spelled as the start-up scan knows them; their operands are taken as that
// scan takes values (the name always, a value unless it is an option). Any
// other "-word", and a word that is neither an option nor a value, is an
// option with the id kOptionUnknown, named by the word as it was typed, with
// a password written into it hidden ("-METAPASS=********"). Every occurrence
// is an option of its own, in the order of the vector. Words are UTF-8; names
// and values become NUL-terminated UTF-16.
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
