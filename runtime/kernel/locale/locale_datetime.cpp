// The date-time formatter: kernel date-time values as "18DEC2026:21:20:19".
#include <array>
#include <cmath>
#include <new>

#include "runtime/kernel/kernel_time.h"
#include "runtime/kernel/locale/locale_service.h"

namespace qxrt {

namespace {

constexpr std::array<const char*, 12> kMonthNames{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Beyond these the year would not be four digits.
constexpr double kFirstTime = static_cast<double>((daysFromCivil(0, 1, 1) - kKernelEpochDays) * kSecondsPerDay);
constexpr double kEndTime = static_cast<double>((daysFromCivil(10000, 1, 1) - kKernelEpochDays) * kSecondsPerDay);

// "DDMMMYYYY:HH:MM:SS".
constexpr std::size_t kTextLength = 18;
using DateTimeText = std::array<char, kTextLength>;

// The text of a time in range, written digit by digit: a listing of many
// jobs formats three times a job.
DateTimeText textOf(double time) {
    const auto seconds = static_cast<std::int64_t>(std::floor(time));
    // Floor division, so that a second before day 0 is 23:59:59 of the day before.
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t secondOfDay = seconds % kSecondsPerDay;
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    const CivilDate date = civilFromDays(days + kKernelEpochDays);
    DateTimeText text{};
    const auto digits = [&text](std::size_t at, std::int64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    digits(0, date.day, 2);
    const char* month = kMonthNames[date.month - 1];
    text[2] = month[0];
    text[3] = month[1];
    text[4] = month[2];
    digits(5, date.year, 4);
    text[9] = ':';
    digits(10, secondOfDay / 3600, 2);
    text[12] = ':';
    digits(13, secondOfDay / 60 % 60, 2);
    text[15] = ':';
    digits(16, secondOfDay % 60, 2);
    return text;
}

bool inRange(double time) { return time >= kFirstTime && time < kEndTime; }  // false for NaN

StatusCode formatDateTime(QxDateTimeFormatter*, double time, std::int64_t, char16_t* buffer,
                          std::int64_t capacity, std::int64_t* outLength) {
    if (outLength != nullptr) *outLength = 0;
    if (!inRange(time)) return kConversionInvalid;
    constexpr auto length = static_cast<std::int64_t>(kTextLength);
    if (buffer == nullptr || capacity < length + 1) return kConversionNoRoom;
    const DateTimeText text = textOf(time);
    for (std::size_t i = 0; i < kTextLength; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
    buffer[length] = u'\0';
    if (outLength != nullptr) *outLength = length;
    return 0;
}

void releaseFormatter(QxDateTimeFormatter* formatter) { delete formatter; }

}  // namespace

std::optional<std::string> kernelDateTimeText(double time) {
    if (!inRange(time)) return std::nullopt;
    const DateTimeText text = textOf(time);
    return std::string(text.data(), text.size());
}

QxDateTimeFormatter* createKernelDateTimeFormatter() {
    return new (std::nothrow) QxDateTimeFormatter{sizeof(QxDateTimeFormatter), &formatDateTime, &releaseFormatter};
}

}  // namespace qxrt
