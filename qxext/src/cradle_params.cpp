/*
 * Fills the record that runConsoleEntry passes to startCradle: the caller's argument vector joined
 * with the program's fixed version, option table and log names.
 */
#include "qxext/src/cradle_params.h"

#include "qxext/src/option_table.h"

namespace zeljixo {

CradleParams makeCradleParams(int argumentCount, char** argumentVector) {
    CradleParams params{};
    params.argumentCount = argumentCount;
    // Only the pointer is stored, so the vector must outlive the record.
    params.argumentVector = argumentVector;
    params.versionMajor = kVersionMajor;
    params.versionMinor = kVersionMinor;
    params.buildDate = kBuildDate;
    params.optionTable = kOptionTable;
    params.optionCount = kOptionCount;
    params.cradleFlags = kCradleFlags;
    params.cradleValue = kCradleValue;
    params.logFileKey = u"zeljixologfile";
    params.logName = u"App.Grid";
    return params;
}

}  // namespace zeljixo
