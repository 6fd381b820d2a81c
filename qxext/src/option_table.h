// The program's option table: what the kernel's argument parser matches the
// command line against, and the ids the front end maps back to the request.
#pragma once

#include <cstdint>
#include <span>

#include "qx/cradle.h"

namespace zeljixo {

// The ids are not in table order; help, h and ? share one.
enum class OptionId : std::uint32_t {
    gridAppServer = 0,
    gridDebugFlags = 1,
    gridGetStatus = 2,
    gridFilesIn = 3,
    gridForceClean = 4,
    gridGetResults = 5,
    gridOptErr = 6,
    help = 7,
    gridJobName = 8,
    gridJobOpts = 9,
    jreOptions = 10,
    gridKillJob = 11,
    gridLRestartOk = 13,
    gridPassword = 14,
    gridPluginPath = 15,
    gridRestartOk = 16,
    gridResultsDir = 17,
    gridRunCmd = 18,
    gridZelOpts = 19,
    gridSubmitPgm = 20,
    gridStageCmd = 21,
    gridStageHost = 22,
    gridUser = 23,
    verbose = 24,
    gridWait = 25,
    gridWork = 26,
    gridWorkload = 27,
    gridWorkRem = 28,
};

enum class OptionKind : std::uint32_t {
    takesValue = kOptionTakesValue,
    flag = kOptionFlag,
};

inline constexpr std::uint32_t kOptionCount = 30;

// The static table, handed unchanged to the cradle module.
extern const OptionDef kOptionTable[kOptionCount];

inline std::span<const OptionDef> optionTable() { return kOptionTable; }

}  // namespace zeljixo
