// The kernel's clock: the local date and time in the SYSTEMTIME shape, and the
// conversion of Unix times into kernel date-time values.
#include <cmath>
#include <cstdint>
#include <ctime>

#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/kernel_time.h"

namespace qxrt {

LocalDateTime localDateTimeOf(std::int64_t unixSeconds, int nanos) {
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (!toLocalTime(seconds, local)) return {1970, 1, 1, 4, 0, 0, 0, 0};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
            local.tm_hour,        local.tm_min,     local.tm_sec,  nanos / 1'000'000};
}

LocalDateTime localDateTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return localDateTimeOf(now.tv_sec, static_cast<int>(now.tv_nsec));
}

namespace {

// Time zones change their offset on quarter hours at the finest, so one
// lookup of the zone serves every time of the same quarter hour.
constexpr std::int64_t kOffsetWindowSeconds = 900;

std::int64_t windowOf(std::int64_t seconds) {
    return seconds >= 0 ? seconds / kOffsetWindowSeconds
                        : (seconds - kOffsetWindowSeconds + 1) / kOffsetWindowSeconds;
}

// Local seconds since 1960 minus Unix seconds, at a moment.
std::int64_t localOffsetAt(std::int64_t seconds) {
    const LocalDateTime local = localDateTimeOf(seconds, 0);
    const std::int64_t days =
        daysFromCivil(local.year, static_cast<unsigned>(local.month), static_cast<unsigned>(local.day)) -
        kKernelEpochDays;
    const std::int64_t secondOfDay = local.hour * 3600 + local.minute * 60 + local.second;
    return days * kSecondsPerDay + secondOfDay - seconds;
}

double kernelTime(std::int64_t local, int nanos) {
    const auto whole = static_cast<double>(local);
    // A double this large holds about a quarter of a microsecond, so a time
    // just before the next second must not be rounded up into it.
    const double time = whole + nanos / 1e9;
    return time < whole + 1 ? time : std::nextafter(whole + 1, whole);
}

}  // namespace

double KernelTimeConverter::fromUnix(std::int64_t seconds, int nanos) {
    const std::int64_t window = windowOf(seconds);
    if (window != window_) {
        offset_ = localOffsetAt(window * kOffsetWindowSeconds);
        window_ = window;
    }
    return kernelTime(seconds + offset_, nanos);
}

double kernelTimeFromUnix(std::int64_t seconds, int nanos) {
    return kernelTime(seconds + localOffsetAt(seconds), nanos);
}

namespace {

void fillDateTimeRecord(QxDateTimeRecord* record, QxClock*) {
    if (record == nullptr) return;
    const LocalDateTime now = localDateTimeNow();
    record->year = static_cast<std::uint16_t>(now.year);
    record->month = static_cast<std::uint16_t>(now.month);
    record->dayOfWeek = static_cast<std::uint16_t>(now.dayOfWeek);
    record->day = static_cast<std::uint16_t>(now.day);
    record->hour = static_cast<std::uint16_t>(now.hour);
    record->minute = static_cast<std::uint16_t>(now.minute);
    record->second = static_cast<std::uint16_t>(now.second);
    record->millisecond = static_cast<std::uint16_t>(now.millisecond);
}

}  // namespace

QxClock* systemClock() {
    // The clock has no state of its own: one table serves every kernel.
    static QxClock clock{sizeof(QxClock), &fillDateTimeRecord};
    return &clock;
}

}  // namespace qxrt
