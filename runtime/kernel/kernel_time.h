// Kernel date-time values and the local wall clock.
//
// A kernel date-time value counts seconds since 1960-01-01 00:00:00 in LOCAL
// time, as a double. Because it is already local, turning it into a calendar
// date needs no time zone: it is plain day arithmetic. Only the step from a
// Unix time (UTC) to a kernel value consults the time zone.
#pragma once

#include <cstdint>
#include <ctime>

namespace qxrt {

inline constexpr std::int64_t kSecondsPerDay = 86400;

struct CivilDate {
    std::int64_t year;
    unsigned month;  // 1-12
    unsigned day;    // 1-31
};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The date of a day count since 1970-01-01.
constexpr CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// Day 0 of kernel date-time values, counted from 1970-01-01.
inline constexpr std::int64_t kKernelEpochDays = daysFromCivil(1960, 1, 1);
static_assert(kKernelEpochDays == -3653);

// A moment of the local wall clock, broken down.
struct LocalDateTime {
    int year;
    int month;      // 1-12
    int day;        // 1-31
    int dayOfWeek;  // 0 = Sunday
    int hour;
    int minute;
    int second;
    int millisecond;
};

// The local time (localtime_r) of a Unix time.
LocalDateTime localDateTimeOf(std::int64_t unixSeconds, int nanos);
// The system's local-time conversion: localtime_r on POSIX, localtime_s on
// Windows (clock_local_*.cpp). False when the time has no local form.
bool toLocalTime(std::time_t seconds, std::tm& local);
// The local time now (clock_gettime).
LocalDateTime localDateTimeNow();

// The kernel date-time value of a Unix time: its local date and time counted
// from 1960-01-01 00:00:00, nanoseconds as the fraction.
double kernelTimeFromUnix(std::int64_t seconds, int nanos);

// The same for many times in a stretch of work in which the time zone does
// not change (one listing of a directory): the zone is asked once per
// quarter hour of the times converted, the finest step in which zones
// change their offset.
class KernelTimeConverter {
public:
    double fromUnix(std::int64_t seconds, int nanos);

private:
    std::int64_t window_ = INT64_MIN;
    std::int64_t offset_ = 0;
};

}  // namespace qxrt
