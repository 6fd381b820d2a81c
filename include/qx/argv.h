// The parse result of a command line, as the kernel's argument parser makes it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct QxArgvValue {
    std::uint32_t reserved0;
    std::uint32_t number;
    std::uint64_t reserved8[2];
    const char16_t* text;  // NUL-terminated
    std::int64_t length;   // in code units
};
static_assert(offsetof(QxArgvValue, number) == 4);
static_assert(offsetof(QxArgvValue, text) == 24);
static_assert(offsetof(QxArgvValue, length) == 32);

struct QxArgvOption {
    const char16_t* name;  // NUL-terminated
    std::uint64_t reserved8;
    std::uint32_t id;
    std::int32_t valueCount;
    QxArgvValue** values;
};
static_assert(offsetof(QxArgvOption, id) == 16);
static_assert(offsetof(QxArgvOption, valueCount) == 20);
static_assert(offsetof(QxArgvOption, values) == 24);

struct QxArgvSet {
    const char16_t* name;  // NUL-terminated
    std::uint64_t reserved8;
    std::uint32_t id;
    std::int32_t optionCount;
    QxArgvOption** options;
};
static_assert(offsetof(QxArgvSet, id) == 16);
static_assert(offsetof(QxArgvSet, optionCount) == 20);
static_assert(offsetof(QxArgvSet, options) == 24);

}  // extern "C"
