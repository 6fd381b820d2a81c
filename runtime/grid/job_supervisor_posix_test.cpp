#include "runtime/grid/job_supervisor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace qxgrid {
namespace {

// Each case runs in a child of its own: the watch blocks signals and ignores
// a terminal's, which must not leak into the other tests' processes. The
// alarm ends a child whose wait never returns.
constexpr unsigned kHangLimitSeconds = 20;

[[noreturn]] void exitWith(bool passed) { std::_Exit(passed ? 0 : 1); }

TEST(SignalWatch, AChildsEndReadByTheTerminationCheckStillEndsTheNextWait) {
    // The runner looks at its children, then asks for a termination request,
    // then waits: a child that ends between the look and the request must
    // not leave the wait without news.
    EXPECT_EXIT(
        {
            alarm(kHangLimitSeconds);
            SignalWatch signals;
            raise(SIGCHLD);
            const bool terminating = signals.terminationRequested();
            signals.wait(-1);
            exitWith(!terminating);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SignalWatch, NewsIsSeenOnceAndATerminationRequestIsKept) {
    EXPECT_EXIT(
        {
            alarm(kHangLimitSeconds);
            SignalWatch signals;
            raise(SIGCHLD);
            signals.wait(-1);
            raise(SIGTERM);
            signals.wait(-1);
            exitWith(signals.terminationRequested() && signals.terminationRequested());
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qxgrid
