// The record the cradle module reads by layout.
#include "qxext/src/cradle_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qxext/src/option_table.h"

namespace zeljixo {
namespace {

TEST(CradleParams, DescribesTheProgram) {
    char word[] = "zeljixo";
    char* vector[] = {word, nullptr};
    const CradleParams params = makeCradleParams(1, vector);
    EXPECT_EQ(params.argumentCount, 1);
    EXPECT_EQ(params.argumentVector, vector);
    EXPECT_EQ(params.versionMajor, 9u);
    EXPECT_EQ(params.versionMinor, 30u);
    EXPECT_EQ(params.buildDate, 20110909u);
    // Compares addresses: the record has to point at the shared option table itself, not at a
    // copy.
    EXPECT_EQ(params.optionTable, optionTable().data());
    EXPECT_EQ(params.optionCount, 30u);
    EXPECT_EQ(params.cradleFlags, 0x20000000u);
    EXPECT_EQ(params.cradleValue, 2u);
    EXPECT_EQ(std::u16string(params.logFileKey), u"zeljixologfile");
    EXPECT_EQ(std::u16string(params.logName), u"App.Grid");
    // The OR of two fields is 0 only if both are 0, so each line checks a pair. makeCradleParams
    // assigns none of the four and leaves them to its zero-filled start.
    EXPECT_EQ(params.reserved4 | params.reserved60, 0u);
    EXPECT_EQ(params.reserved80 | params.reserved88, 0u);
}

}  // namespace
}  // namespace zeljixo
