// Kernel date-time values: their text and their making from Unix times.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/kernel_time.h"
#include "runtime/kernel/locale/locale_service.h"
#include "runtime/kernel/locale/locale_test_environment.h"

namespace qxrt {
namespace {

using testing::ScopedEnvironment;

// Checked while compiling: a leap day survives the round trip, and day -1 falls in the previous
// year, which needs the floor handling of negative counts.
static_assert(civilFromDays(daysFromCivil(2024, 2, 29)).day == 29);
static_assert(civilFromDays(-1).year == 1969 && civilFromDays(-1).month == 12 && civilFromDays(-1).day == 31);

struct FormatterDeleter {
    // Goes through the object's own release pointer, so the code that made the formatter also
    // frees it.
    void operator()(QxDateTimeFormatter* formatter) const { formatter->release(formatter); }
};

// Gives each test a fresh service and a formatter obtained from it, so the tests reach the
// formatter through the same function pointers as a program.
class DateTimeFormatter : public ::testing::Test {
protected:
    DateTimeFormatter() {
        service_.reset(createLocaleService(nullptr));
        formatter_.reset(service_->createDateTimeFormatter(service_.get(), u"en_US", 5));
    }

    // The text of a time, as the program asks for it: 64 units.
    std::u16string format(double time, StatusCode expected = 0) {
        // The filler makes stray writes visible, and the length of -1 below shows whether the call
        // set it.
        std::u16string buffer(64, u'#');
        std::int64_t length = -1;
        EXPECT_EQ(formatter_->formatDateTime(formatter_.get(), time, 0, buffer.data(), 64, &length), expected);
        // A refused time must report length 0 and leave the whole buffer untouched.
        if (expected != 0) {
            EXPECT_EQ(length, 0);
            EXPECT_EQ(buffer, std::u16string(64, u'#'));
            return {};
        }
        EXPECT_EQ(buffer[static_cast<std::size_t>(length)], u'\0');
        return buffer.substr(0, static_cast<std::size_t>(length));
    }

    struct ServiceDeleter {
        void operator()(QxLocaleService* service) const { destroyLocaleService(service); }
    };
    // Declared before the formatter so that it is destroyed after it, members being destroyed in
    // reverse order.
    std::unique_ptr<QxLocaleService, ServiceDeleter> service_;
    std::unique_ptr<QxDateTimeFormatter, FormatterDeleter> formatter_;
};

// For 2113248019 the day is 24458 and the second of the day 76819, which is 21:20:19. The negative
// cases need floor: truncating -0.5 would give day 0 instead of the second before it.
TEST_F(DateTimeFormatter, WritesDayMonthYearAndTime) {
    const struct {
        double time;
        std::u16string text;
    } cases[] = {
        {2113248019.0, u"18DEC2026:21:20:19"},
        {2113248019.75, u"18DEC2026:21:20:19"},  // the fraction is dropped, not rounded
        {0.0, u"01JAN1960:00:00:00"},
        {0.1, u"01JAN1960:00:00:00"},
        {-1.0, u"31DEC1959:23:59:59"},           // before day 0: the day before
        {-0.5, u"31DEC1959:23:59:59"},
        {2024829296.0, u"29FEB2024:12:34:56"},   // a leap day
        {5184000.0, u"01MAR1960:00:00:00"},      // 1960 was a leap year: 31 + 29 days
        {253717919999.0, u"31DEC9999:23:59:59"}, // the last time with a four-digit year
    };
    for (const auto& c : cases) EXPECT_EQ(format(c.time), c.text) << c.time;
}

// The first two values lie one second outside the accepted range, at the start of year 10000 and
// just before year 0. The others check that huge values, NaN and infinity are refused before any
// conversion to an integer.
TEST_F(DateTimeFormatter, RefusesTimesWithoutAFourDigitYear) {
    for (const double time : {253717920000.0, -61851600001.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()}) {
        format(time, kConversionInvalid);
    }
}

TEST_F(DateTimeFormatter, NeedsRoomForTheTextAndItsTerminator) {
    std::u16string buffer(24, u'#');
    std::int64_t length = -1;
    // 18 units hold the text but not its terminator, so nothing may be written; 19 is the smallest
    // capacity that works, and the reported length leaves the terminator out.
    EXPECT_EQ(formatter_->formatDateTime(formatter_.get(), 0.0, 0, buffer.data(), 18, &length), kConversionNoRoom);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer, std::u16string(24, u'#'));
    EXPECT_EQ(formatter_->formatDateTime(formatter_.get(), 0.0, 0, buffer.data(), 19, &length), 0u);
    EXPECT_EQ(length, 18);
}

// In POSIX TZ strings the sign counts westward: KST-9 is nine hours ahead of UTC and EST5 five
// behind, so Unix time 0 is still 31 December 1969 in EST5.
TEST(KernelTimeFromUnix, CountsLocalTimeFrom1960) {
    const std::int64_t unixOfKernelDayZero = kKernelEpochDays * kSecondsPerDay;  // 1960-01-01 00:00:00 UTC
    // This is 12:20:19 UTC, hence 21:20:19 in KST and 13:20:19 in winter CET.
    const std::int64_t decemberEvening = daysFromCivil(2026, 12, 18) * kSecondsPerDay + 12 * 3600 + 20 * 60 + 19;
    const std::int64_t julyNoon = daysFromCivil(2026, 7, 1) * kSecondsPerDay + 12 * 3600;
    const struct {
        const char* zone;
        std::int64_t unixSeconds;
        int nanos;
        std::string text;
    } cases[] = {
        {"UTC0", 0, 0, "01JAN1970:00:00:00"},
        {"UTC0", unixOfKernelDayZero, 0, "01JAN1960:00:00:00"},
        {"KST-9", decemberEvening, 0, "18DEC2026:21:20:19"},
        {"KST-9", decemberEvening, 999'999'999, "18DEC2026:21:20:19"},
        {"EST5", 0, 0, "31DEC1969:19:00:00"},
        // Summer time counts: the same zone is one hour further on in July.
        {"CET-1CEST,M3.5.0,M10.5.0/3", decemberEvening, 0, "18DEC2026:13:20:19"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", julyNoon, 0, "01JUL2026:14:00:00"},
    };
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        environment.set("TZ", c.zone);
        const double time = kernelTimeFromUnix(c.unixSeconds, c.nanos);
        EXPECT_EQ(kernelDateTimeText(time), c.text) << c.zone << " " << c.unixSeconds;
        // Near 2.1e9 doubles lie about 2.4e-7 apart, so the tolerance must be wider than that.
        // With 999999999 nanoseconds a plain sum would round up to the next second, yet the text
        // must still show second 19.
        EXPECT_NEAR(time - std::floor(time), c.nanos / 1e9, 1e-6) << "the nanoseconds make the fraction";
    }
    ScopedEnvironment environment;
    environment.set("TZ", "KST-9");
    // Whole seconds are exact in a double, so equality is fair: 3653 days from 1960 to 1970 plus
    // nine hours.
    EXPECT_EQ(kernelTimeFromUnix(0, 0), 3653.0 * 86400 + 9 * 3600);
}

}  // namespace
}  // namespace qxrt
