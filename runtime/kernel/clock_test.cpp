// The kernel's clock: the local date and time in the SYSTEMTIME shape.
#include <gtest/gtest.h>

#include <ctime>

#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/kernel_time.h"
#include "runtime/kernel/locale/locale_test_environment.h"

namespace qxrt {
namespace {

using testing::ScopedEnvironment;

struct Expected {
    int year, month, day, dayOfWeek, hour, minute;
};

// The wall-clock fields of a Unix time in a zone that is offsetHours ahead of UTC.
Expected expectedAt(std::time_t unixSeconds, int offsetHours) {
    const std::int64_t local = static_cast<std::int64_t>(unixSeconds) + offsetHours * 3600;
    const std::int64_t days = local / kSecondsPerDay;  // after 1970, so no floor needed
    const CivilDate date = civilFromDays(days);
    const std::int64_t secondOfDay = local % kSecondsPerDay;
    return {static_cast<int>(date.year), static_cast<int>(date.month), static_cast<int>(date.day),
            static_cast<int>((days + 4) % 7),  // 1970-01-01 was a Thursday
            static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60)};
}

bool matches(const QxDateTimeRecord& record, const Expected& expected) {
    return record.year == expected.year && record.month == expected.month && record.day == expected.day &&
           record.dayOfWeek == expected.dayOfWeek && record.hour == expected.hour && record.minute == expected.minute;
}

TEST(KernelClock, FillsTheLocalDateAndTime) {
    for (const auto& [zone, offsetHours] : {std::pair{"UTC0", 0}, std::pair{"KST-9", 9}, std::pair{"HST10", -10}}) {
        ScopedEnvironment environment;
        environment.set("TZ", zone);
        QxClock* clock = systemClock();
        ASSERT_NE(clock, nullptr);
        QxDateTimeRecord record{};
        const std::time_t before = std::time(nullptr);
        clock->getDateTime(&record, clock);
        const std::time_t after = std::time(nullptr);
        // A minute may turn between the readings: either side is right.
        EXPECT_TRUE(matches(record, expectedAt(before, offsetHours)) || matches(record, expectedAt(after, offsetHours)))
            << zone << ": " << record.year << "-" << record.month << "-" << record.day << " (" << record.dayOfWeek
            << ") " << record.hour << ":" << record.minute;
        EXPECT_LT(record.second, 61);
        EXPECT_LT(record.millisecond, 1000);
    }
}

// Many times in a row, converted with one look at the zone per quarter
// hour, give what converting each on its own gives: also across the change
// to summer time and back.
TEST(KernelTimeConverter, AgreesWithTheZoneAcrossItsChanges) {
    ScopedEnvironment environment;
    environment.set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    const std::int64_t springChange = daysFromCivil(2026, 3, 29) * kSecondsPerDay + 3600;  // 01:00 UTC
    const std::int64_t autumnChange = daysFromCivil(2026, 10, 25) * kSecondsPerDay + 3600;
    KernelTimeConverter converter;
    for (const std::int64_t change : {springChange, autumnChange}) {
        for (std::int64_t seconds = change - 2000; seconds < change + 2000; seconds += 7) {
            EXPECT_EQ(converter.fromUnix(seconds, 250'000'000), kernelTimeFromUnix(seconds, 250'000'000))
                << seconds - change;
        }
    }
    // Going back in time is no different.
    EXPECT_EQ(converter.fromUnix(springChange - 1, 0), kernelTimeFromUnix(springChange - 1, 0));
    EXPECT_EQ(converter.fromUnix(-1, 0), kernelTimeFromUnix(-1, 0));
}

TEST(KernelClock, ToleratesANullRecord) {
    QxClock* clock = systemClock();
    clock->getDateTime(nullptr, clock);
}

}  // namespace
}  // namespace qxrt
