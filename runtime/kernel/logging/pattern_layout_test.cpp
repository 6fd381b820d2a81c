// The pattern layout's conversions, widths and refusals.
#include "runtime/kernel/logging/pattern_layout.h"

#include <gtest/gtest.h>

#include "runtime/kernel/kernel_time.h"
#include "runtime/kernel/locale/locale_test_environment.h"
#include "runtime/kernel/logging/logging_text.h"

namespace qxrt {
namespace {

// Two tables of patterns drive these tests, one for patterns that must compile and one for those
// that must be refused. Accepted patterns go through render, which compiles and formats in one
// step, and the text is compared whole. Refused ones are compiled only, and their error is
// searched for the telling part. narrow turns the UTF-16 patterns into UTF-8 so that test output
// can show them.
std::u16string render(std::u16string_view pattern, const LogEvent& event) {
    std::string error;
    const auto layout = PatternLayout::compile(pattern, error);
    EXPECT_TRUE(layout.has_value()) << error;
    // EXPECT_TRUE records a failure but does not stop, so this return keeps the empty optional
    // from being dereferenced.
    if (!layout) return {};
    // Starts with old text on purpose: a format that appended instead of replacing would fail
    // every case.
    std::u16string out = u"left over from the line before";
    layout->format(event, out);
    return out;
}

struct LayoutCase {
    std::u16string pattern;
    std::int32_t level;
    std::u16string expected;
};

std::string narrow(std::u16string_view text) {
    std::string out;
    appendUtf8(text, out);
    return out;
}

// Shown in the names of the test cases.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << narrow(c.pattern) << " at level " << c.level; }

class PatternLayoutFormat : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PatternLayoutFormat, WritesTheConversions) {
    const LayoutCase& c = GetParam();
    // %d shows local time, so the zone is fixed to UTC; otherwise the expected date would depend
    // on the machine.
    testing::ScopedEnvironment environment;
    environment.set("TZ", "UTC0");
    // Holds no App.Grid.JobRC, which the case for an absent key relies on.
    const LogValues values{{u"App.Grid.JobID", u"4711"}, {u"App.Grid.JobStatus", u"완료"}};
    // The time of day adds 76819 seconds to the day's start, which %d shows as 21:20:19.
    const std::int64_t unixSeconds = daysFromCivil(2026, 12, 18) * kSecondsPerDay + 21 * 3600 + 20 * 60 + 19;
    // The 45'000'000 nanoseconds are 45 milliseconds and come out as ",045". The event only points
    // to values, which therefore has to live until render is done.
    const LogEvent event{c.level, u"App.Grid", u"Job 상태 done", &values, {unixSeconds, 45'000'000}};
    EXPECT_EQ(render(c.pattern, event), c.expected);
}

// Levels of four and five letters under the same %6p show the padding following the name: two
// blanks before WARN, one before ERROR.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternLayoutFormat,
    ::testing::Values(LayoutCase{u"%m", 4, u"Job 상태 done"},
                      LayoutCase{u"%6p:%m", 5, u"  WARN:Job 상태 done"},
                      LayoutCase{u"%6p:%m", 6, u" ERROR:Job 상태 done"},
                      LayoutCase{u"%6p:", 2, u" TRACE:"},
                      LayoutCase{u"%6p:", 3, u" DEBUG:"},
                      LayoutCase{u"%6p:", 4, u"  INFO:"},
                      LayoutCase{u"%6p:", 7, u" FATAL:"},
                      LayoutCase{u"%-6p|", 5, u"WARN  |"},
                      LayoutCase{u"%2p|", 6, u"ERROR|"},  // a minimum, never a cut
                      LayoutCase{u"%1024p|", 4, std::u16string(1020, u' ') + u"INFO|"},  // the widest width
                      LayoutCase{u"%p", 9, u"LEVEL9"},
                      LayoutCase{u"%c: %m", 4, u"App.Grid: Job 상태 done"},
                      LayoutCase{u"%.4c|%-10.3c|", 4, u"Grid|rid       |"},  // a cut keeps the end
                      LayoutCase{u"%d %p", 4, u"2026-12-18T21:20:19,045 INFO"},
                      LayoutCase{u"%X{App.Grid.JobID}/%X{App.Grid.JobStatus}", 4, u"4711/완료"},
                      LayoutCase{u"[%X{App.Grid.JobRC}]", 4, u"[]"},  // absent: empty
                      LayoutCase{u"[%-6X{App.Grid.JobID}]", 4, u"[4711  ]"},
                      LayoutCase{u"100%% %m%n", 4, u"100% Job 상태 done\n"},
                      LayoutCase{u"%m{braces}", 4, u"Job 상태 done"},  // an option the conversion ignores
                      LayoutCase{u"plain text", 4, u"plain text"},
                      LayoutCase{u"", 4, u""}));

// The reason is a part of the expected error and not the whole of it, so the wording around it may
// change.
struct RefusedCase {
    std::u16string pattern;
    std::string reason;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << narrow(c.pattern); }

class PatternLayoutRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PatternLayoutRefusal, NamesWhatIsWrong) {
    const RefusedCase& c = GetParam();
    std::string error;
    EXPECT_FALSE(PatternLayout::compile(c.pattern, error).has_value());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
}

// The last number is 2^64 + 6: a 64-bit width that wrapped would end as a harmless-looking 6 and
// be accepted, so this case holds readNumber to its clamp. In "%-6.2000p" the minimum is fine and
// only the maximum is too wide, which shows that both are checked.
INSTANTIATE_TEST_SUITE_P(Patterns, PatternLayoutRefusal,
                         ::testing::Values(RefusedCase{u"%m %", "ends inside the conversion \"%\""},
                                           RefusedCase{u"%-12", "ends inside the conversion \"%-12\""},
                                           RefusedCase{u"%t %m", "unknown conversion \"%t\""},
                                           RefusedCase{u"%-5Q", "unknown conversion \"%-5Q\""},
                                           RefusedCase{u"%X{App.Grid", "not closed"},
                                           // Padding a line to such widths would fail at every line, or
                                           // wrap around to a small width.
                                           RefusedCase{u"%1025m", "width above 1024 in the conversion \"%1025m\""},
                                           RefusedCase{u"%-6.2000p", "width above 1024"},
                                           RefusedCase{u"%18446744073709551622m", "width above 1024"}));

}  // namespace
}  // namespace qxrt
