/*
 * Turns the kernel's separate date and time readings into one count of seconds, by taking the day
 * number of the date, subtracting that of 1960-01-01 and adding the time of day.
 */
#include "qxext/src/qxejixo/kernel_clock.h"

#include <cstdint>

#include "kernelapi/kernel_calls.h"

namespace zeljixo {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
constexpr std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Years are counted from March, so that a leap day falls at the end. For 1960-01-01 the year
    // becomes 1959, the day of the year 306 and the result -3653.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

constexpr std::int64_t kEpochDays = daysFromCivil(1960, 1, 1);

}  // namespace

double currentKernelTime() {
    std::uint32_t month = 0, day = 0, year = 0, hour = 0, minute = 0;
    double seconds = 0;
    // A failed date call skips the time call.
    if (getCurrentDate(&month, &day, &year) != 0 || getCurrentTime(&hour, &minute, &seconds) != 0)
        return 0;
    const std::int64_t days = daysFromCivil(year, month, day) - kEpochDays;
    return static_cast<double>(days) * kSecondsPerDay + hour * 3600.0 + minute * 60.0 + seconds;
}

}  // namespace zeljixo
