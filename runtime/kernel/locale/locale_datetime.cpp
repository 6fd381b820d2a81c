// The date-time formatter: kernel date-time values as "18DEC2026:21:20:19".
#include <array>
#include <cmath>
#include <cstdio>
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

StatusCode formatDateTime(QxDateTimeFormatter*, double time, std::int64_t, char16_t* buffer,
                          std::int64_t capacity, std::int64_t* outLength) {
    if (outLength != nullptr) *outLength = 0;
    const auto text = kernelDateTimeText(time);
    if (!text) return kConversionInvalid;
    const auto length = static_cast<std::int64_t>(text->size());
    if (buffer == nullptr || capacity < length + 1) return kConversionNoRoom;
    for (std::size_t i = 0; i < text->size(); ++i) buffer[i] = static_cast<unsigned char>((*text)[i]);
    buffer[length] = u'\0';
    if (outLength != nullptr) *outLength = length;
    return 0;
}

void releaseFormatter(QxDateTimeFormatter* formatter) { delete formatter; }

}  // namespace

std::optional<std::string> kernelDateTimeText(double time) {
    if (!(time >= kFirstTime && time < kEndTime)) return std::nullopt;  // also NaN
    const auto seconds = static_cast<std::int64_t>(std::floor(time));
    // Floor division, so that a second before day 0 is 23:59:59 of the day before.
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t secondOfDay = seconds % kSecondsPerDay;
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    const CivilDate date = civilFromDays(days + kKernelEpochDays);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%02u%s%04lld:%02lld:%02lld:%02lld", date.day,
                  kMonthNames[date.month - 1], static_cast<long long>(date.year),
                  static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60));
    return std::string(text.data());
}

QxDateTimeFormatter* createKernelDateTimeFormatter() {
    return new (std::nothrow) QxDateTimeFormatter{sizeof(QxDateTimeFormatter), &formatDateTime, &releaseFormatter};
}

}  // namespace qxrt
