/*
 * Checks that a stat line is read correctly past an awkward command name, and that an identity
 * stops matching once its start time, boot or host differs, with the test's own process as the
 * live one.
 */
#include "runtime/grid/process_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace qxgrid {
namespace {

TEST(ProcessIdentity, StatFieldsAreCountedAfterTheLastParenthesis) {
    // A command name may hold blanks and parentheses of its own.
    const std::string text =
        "4242 (a) b ) c) S 17 4240 4240 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654 1000 10 "
        "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
    // The last ")" follows the c, so counting starts at S as field 3 and reaches 987654 as field
    // 22.
    const std::optional<ProcessStat> stat = parseProcessStat(text);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->state, 'S');
    EXPECT_EQ(stat->parent, 17);
    EXPECT_EQ(stat->group, 4240);
    EXPECT_EQ(stat->startTime, 987654u);
    // State, parent and group are all there, but the text ends at field 5, before the start time.
    EXPECT_FALSE(parseProcessStat("4242 (cut short) S 17 4240"));
    EXPECT_FALSE(parseProcessStat("no parenthesis at all"));
}

TEST(ProcessIdentity, AProcessIsItselfOnlyWithItsBootHostAndStartTime) {
    const std::optional<ProcessIdentity> self = identityOf(getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->host, hostName());
    EXPECT_FALSE(self->bootId.empty());
    EXPECT_TRUE(isStillRunning(*self));

    // The identity must survive its text form with every compared part intact.
    const std::optional<ProcessIdentity> back = parseIdentity(formatIdentity(*self));
    ASSERT_TRUE(back);
    EXPECT_TRUE(isStillRunning(*back));

    // The same pid, but another process: started at another time, in
    // another boot or on another machine.
    ProcessIdentity reused = *self;
    // Each copy changes one part only, so each refusal proves that part is compared.
    reused.startTime += 1;
    EXPECT_FALSE(isStillRunning(reused));
    ProcessIdentity rebooted = *self;
    rebooted.bootId = "00000000-0000-0000-0000-000000000000";
    EXPECT_FALSE(isStillRunning(rebooted));
    ProcessIdentity elsewhere = *self;
    elsewhere.host += ".elsewhere";
    EXPECT_FALSE(isStillRunning(elsewhere));
    // Without a start time the pid alone names no process.
    EXPECT_FALSE(parseIdentity("host=x\npid=12\n"));
}

}  // namespace
}  // namespace qxgrid
