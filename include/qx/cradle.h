// The cradle module and the records the program hands it: the option table
// and the cradle parameters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/argv.h"
#include "qx/kernel.h"
#include "qx/types.h"

extern "C" {

inline constexpr std::uint32_t kOptionTakesValue = 7;
inline constexpr std::uint32_t kOptionFlag = 12;

struct OptionDef {
    const char16_t* keyword;  // NUL-terminated
    std::uint64_t keywordLength;
    std::uint32_t id;
    std::uint32_t kind;
    std::uint64_t reserved[3];
};
static_assert(sizeof(OptionDef) == 48);
static_assert(offsetof(OptionDef, id) == 16);
static_assert(offsetof(OptionDef, kind) == 20);

struct CradleParams {
    std::int32_t argumentCount;
    std::int32_t reserved4;
    char** argumentVector;
    std::uint64_t versionMajor;
    std::uint64_t versionMinor;
    std::uint64_t buildDate;  // yyyymmdd
    const OptionDef* optionTable;
    std::uint32_t optionCount;
    std::uint32_t cradleFlags;
    std::uint32_t cradleValue;
    std::uint32_t reserved60;
    const char16_t* logFileKey;
    const char16_t* logName;
    std::uint64_t reserved80;
    std::uint64_t reserved88;
};
static_assert(sizeof(CradleParams) == 96);
static_assert(offsetof(CradleParams, argumentVector) == 8);
static_assert(offsetof(CradleParams, versionMajor) == 16);
static_assert(offsetof(CradleParams, versionMinor) == 24);
static_assert(offsetof(CradleParams, buildDate) == 32);
static_assert(offsetof(CradleParams, optionTable) == 40);
static_assert(offsetof(CradleParams, optionCount) == 48);
static_assert(offsetof(CradleParams, cradleFlags) == 52);
static_assert(offsetof(CradleParams, cradleValue) == 56);
static_assert(offsetof(CradleParams, logFileKey) == 64);
static_assert(offsetof(CradleParams, logName) == 72);

// The hosted main routine.
using AppMainRoutine = int (*)(QxApplication* application, QxArgvSet* arguments);

struct QxCradleModule {
    QxModule base;
    // 0 or kCradleRunEnded when the run ended normally; kCradleAppFailed when
    // the program ran but reported a failure; anything else: the run failed.
    StatusCode (*runApplication)(QxCradleModule* cradle, const CradleParams* params,
                                 AppMainRoutine appMain, const char16_t* appName,
                                 const char* notice, char** argumentVector);
};

// Ids the kernel's parser gives its own options (bit 31 set).
inline constexpr std::uint32_t kKernelOptionBit = 0x80000000u;
inline constexpr std::uint32_t kOptionMetaServer = 0x80000010u;
inline constexpr std::uint32_t kOptionMetaPort = 0x80000011u;
inline constexpr std::uint32_t kOptionMetaUser = 0x80000012u;
inline constexpr std::uint32_t kOptionMetaProfile = 0x80000013u;
inline constexpr std::uint32_t kOptionMetaPass = 0x80000014u;
inline constexpr std::uint32_t kOptionMetaConnect = 0x80000015u;
inline constexpr std::uint32_t kOptionLogConfigLoc = 0x80000016u;
inline constexpr std::uint32_t kOptionGeneric = 0x8000000Bu;
// An option that neither the program's table nor the kernel knows.
inline constexpr std::uint32_t kOptionUnknown = 0x7FFFFFFFu;

}  // extern "C"
