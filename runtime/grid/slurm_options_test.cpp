/*
 * Checks the option reader and the two parsers for times and sizes against fixed texts, comparing
 * stored fields, exact error messages and converted numbers. Each test makes its own options, so
 * the tests do not depend on each other's order.
 */
#include "runtime/grid/slurm_options.h"

#include <gtest/gtest.h>

namespace qxgrid {
namespace {

// Mixes the four ways to write a value, "-p debug", "-c4", "--time 10" and "--mem=2G", with the
// one option that takes none. A new entry in kOptions needs its own text and expectation here.
TEST(SchedulerOptions, EveryFormOfEveryOptionIsRead) {
    SchedulerOptions o;
    ASSERT_EQ(readSchedulerOptions("-p debug --time 10 --mem=2G -c4 --ntasks=3 -N 2 -A proj --qos=high "
                                   "--reservation r1 -C 'avx&ib' -w node[1-2] -x node3 -d afterok:7 "
                                   "--comment=\"two words\" --exclusive",
                                   o),
              "");
    EXPECT_EQ(o.partition, "debug");
    EXPECT_EQ(o.timeLimitMinutes, 10u);
    EXPECT_EQ(o.memoryPerNodeMb, 2048u);
    EXPECT_FALSE(o.memoryPerCpuMb);
    EXPECT_EQ(o.cpusPerTask, 4);
    EXPECT_EQ(o.tasks, 3u);
    EXPECT_EQ(o.nodes, 2u);
    EXPECT_EQ(o.account, "proj");
    EXPECT_EQ(o.qos, "high");
    EXPECT_EQ(o.reservation, "r1");
    EXPECT_EQ(o.constraint, "avx&ib");
    EXPECT_EQ(o.nodeList, "node[1-2]");
    EXPECT_EQ(o.excludedNodes, "node3");
    EXPECT_EQ(o.dependency, "afterok:7");
    // The quotes open in the middle of the word and keep the blank inside the value.
    EXPECT_EQ(o.comment, "two words");
    EXPECT_TRUE(o.exclusive);
}

TEST(SchedulerOptions, ALaterOptionReplacesAnEarlierOne) {
    SchedulerOptions o;
    o.partition = "from-workload";
    ASSERT_EQ(readSchedulerOptions("--mem=100 --time=60", o), "");
    // The second call gets the same object, as nothing is reset between calls: 60 minutes give way
    // to 5, and the memory per CPU clears the 100 megabytes per node.
    ASSERT_EQ(readSchedulerOptions("--mem-per-cpu=1K -t 5 --partition=short", o), "");
    EXPECT_EQ(o.partition, "short");
    EXPECT_EQ(o.timeLimitMinutes, 5u);
    EXPECT_EQ(o.memoryPerCpuMb, 1u) << "a kilobyte rounds up to a megabyte";
    EXPECT_FALSE(o.memoryPerNodeMb) << "per CPU and per node exclude each other";
    // A text without words is no error and changes nothing.
    EXPECT_EQ(readSchedulerOptions("", o), "");
}

TEST(SchedulerOptions, WhatCannotBeReadIsNamed) {
    // The messages are compared whole, so a change of wording in the reader must be made here too.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"--output=/tmp/log", "the scheduler option --output is not supported"},
        {"-o log", "the scheduler option -o is not supported"},
        {"--job-name x", "the scheduler option --job-name is not supported"},
        {"debug", "\"debug\" is not a scheduler option"},
        {"--time", "the scheduler option --time lacks its value"},
        {"--exclusive=yes", "the scheduler option --exclusive takes no value"},
        {"-c 0", "the scheduler option -c has a value that is not valid: \"0\""},
        {"--nodes=-1", "the scheduler option --nodes has a value that is not valid: \"-1\""},
        {"--mem=lots", "the scheduler option --mem has a value that is not valid: \"lots\""},
        {"--partition=", "the scheduler option --partition has a value that is not valid: \"\""},
        {"--comment 'open", "the scheduler options cannot be read: a single quote is not closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh for each case, so that no value stored by an earlier one is carried along.
        SchedulerOptions o;
        EXPECT_EQ(readSchedulerOptions(c.text, o), c.error);
    }
}

// Rounding up shows in "0:00:01", which is 1 minute, and in "1-0:0:1", whose 86401 seconds make
// 1441. Ten digits are refused by the limit in partOf, and "1-2-3" splits at its first dash, which
// leaves "2-3" as the hours.
TEST(SchedulerOptions, TimeLimitsInSlurmsForms) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> minutes;
    } cases[] = {
        {"10", 10u},          {"10:30", 11u},      {"2:00:00", 120u},  {"0:00:01", 1u},
        {"1-0", 1440u},       {"1-2:30", 1590u},   {"1-0:0:1", 1441u}, {"UNLIMITED", kNoTimeLimit},
        {"infinite", kNoTimeLimit},                {"", std::nullopt}, {"1:2:3:4", std::nullopt},
        {"10:", std::nullopt}, {"-5", std::nullopt}, {"1-", std::nullopt}, {"a", std::nullopt},
        {"1-2-3", std::nullopt}, {"9999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(timeLimitOf(c.text), c.minutes);
    }
}

// "2T" is 2 * 1024 * 1024 = 2097152 megabytes. In "1.5G" the unit is removed first and the "1.5"
// that remains is not a whole number.
TEST(SchedulerOptions, SizesInMegabytes) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> megabytes;
    } cases[] = {
        {"100", 100u}, {"100M", 100u}, {"1g", 1024u}, {"2T", 2u * 1024 * 1024}, {"1536K", 2u}, {"0", 0u},
        {"", std::nullopt}, {"M", std::nullopt}, {"10X", std::nullopt}, {"1.5G", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(megabytesOf(c.text), c.megabytes);
    }
}

}  // namespace
}  // namespace qxgrid
