// The wrappers against a fake kernel, context, logger and task: what each
// kernel operation receives, and the choices the wrappers make themselves.
#include "kernelapi/kernel_calls.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string_view>
#include <vector>

#include "kernelapi/kernel_pointer.h"

namespace zeljixo {
namespace {

// What the fakes saw of the last call. Every fake reads two arguments from
// the argument list it is given, a 64-bit number and a UTF-16 text, so a
// list that was not handed on unchanged shows.
struct Seen {
    // Counts the calls since the last reset, while the other fields keep only the values of the
    // latest call.
    int calls = 0;
    std::int64_t code = 0;
    std::int64_t severity = 0;
    std::int64_t number = 0;
    std::u16string_view text;
    const void* target = nullptr;  // the logger, context or task called
    QxObjectBlock object{};
    const char16_t* format = nullptr;
    std::int64_t formatLength = 0;
    char16_t* buffer = nullptr;
    std::int64_t capacity = 0;
    std::int64_t* outLength = nullptr;
    // No wrapper passes -1, so a test that finds 0 here knows that the fake really received it.
    std::int64_t reserved = -1;
};

// An arbitrary non-null address that is compared but never dereferenced; it shows that the
// logger's result comes back unchanged.
QxLogMessage* const kMadeMessage = reinterpret_cast<QxLogMessage*>(0x1230);
// The context and kernel fakes return this non-zero status, so a wrapper that answered 0 by itself
// would fail the tests.
constexpr StatusCode kKernelStatus = 0x803FC0DD;

// Wires a kernel, a context and a logger to static fakes and stores the kernel as the global one.
// The fakes are plain function pointers without access to the fixture object, so they record into
// the static seen. That state outlives each test, hence the reset in SetUp; TearDown clears the
// global pointer before the kernel member it points to is destroyed.
class KernelCallsTest : public ::testing::Test {
protected:
    static inline Seen seen;

    static void readArguments(va_list args) {
        // va_arg must name the types in the order of the call. The tests write std::int64_t{0} in
        // full because a plain 0 would travel as a 32-bit int, and reading it as 64 bits is
        // undefined.
        seen.number = va_arg(args, std::int64_t);
        // The view measures the text up to its NUL, so callers must pass a real string, if only an
        // empty one.
        seen.text = va_arg(args, const char16_t*);
    }

    static QxLogMessage* formatByCode(QxLogger* logger, std::int64_t code, va_list args) {
        ++seen.calls;
        seen.target = logger;
        seen.code = code;
        readArguments(args);
        return kMadeMessage;
    }
    static QxLogMessage* formatText(QxLogger* logger, std::int64_t reserved, const char16_t* format,
                                    std::int64_t formatLength, va_list args) {
        ++seen.calls;
        seen.target = logger;
        seen.reserved = reserved;
        seen.format = format;
        seen.formatLength = formatLength;
        readArguments(args);
        return kMadeMessage;
    }
    static StatusCode getMessageText(QxContext* context, std::int64_t code, char16_t* buffer,
                                     std::int64_t capacity, std::int64_t* outLength, va_list args) {
        ++seen.calls;
        seen.target = context;
        seen.code = code;
        seen.buffer = buffer;
        seen.capacity = capacity;
        seen.outLength = outLength;
        readArguments(args);
        return kKernelStatus;
    }
    static StatusCode recordStatus(QxContext* context, std::int64_t severity, std::int64_t status,
                                   va_list args) {
        ++seen.calls;
        seen.target = context;
        seen.severity = severity;
        seen.code = status;
        readArguments(args);
        return kKernelStatus;
    }
    static StatusCode formatString(QxKernel* kernel, const QxObjectBlock* object,
                                   const char16_t* format, std::int64_t formatLength,
                                   char16_t* buffer, std::int64_t capacity, std::int64_t* outLength,
                                   std::int64_t reserved, va_list args) {
        ++seen.calls;
        seen.target = kernel;
        // Copies the block instead of keeping its address, because the wrapper builds it on its
        // own stack and it is gone by the time the test looks.
        seen.object = *object;
        seen.format = format;
        seen.formatLength = formatLength;
        seen.buffer = buffer;
        seen.capacity = capacity;
        seen.outLength = outLength;
        seen.reserved = reserved;
        readArguments(args);
        return kKernelStatus;
    }
    static StatusCode formatMessage(QxKernel* kernel, const QxObjectBlock* object,
                                    std::int64_t code, char16_t* buffer, std::int64_t capacity,
                                    std::int64_t* outLength, va_list args) {
        ++seen.calls;
        seen.target = kernel;
        seen.object = *object;
        seen.code = code;
        seen.buffer = buffer;
        seen.capacity = capacity;
        seen.outLength = outLength;
        readArguments(args);
        return kKernelStatus;
    }

    void SetUp() override {
        seen = {};
        loggerOps.structSize = sizeof(loggerOps);
        loggerOps.formatByCode = &formatByCode;
        loggerOps.formatText = &formatText;
        logger.ops = &loggerOps;
        context.structSize = sizeof(context);
        context.getMessageText = &getMessageText;
        context.recordStatus = &recordStatus;
        kernel.structSize = sizeof(kernel);
        kernel.formatString = &formatString;
        kernel.formatMessage = &formatMessage;
        storeGlobalKernel(&kernel);
    }
    void TearDown() override { storeGlobalKernel(nullptr); }

    QxLoggerOps loggerOps{};
    QxLogger logger{};
    QxContext context{};
    QxKernel kernel{};
    // Room for eight char16_t units, which the tests pass as capacity 8. The fakes record the
    // address and write nothing into it.
    char16_t buffer[8]{};
    std::int64_t outLength = 0;
};

// Every code of the system has bit 31 set; the kernel must see it negative.
struct WideningRow {
    MessageCode code;
    std::int64_t widened;
};
// With bit 31 set, the widened value is the code minus 2^32: 0x82FFD81E - 0x100000000 =
// -0x7D0027E2. The rows 0x7FFFFFFF and 0x80000000 stand on either side of that boundary. The LL
// suffix matters, since 0x80000000 alone is an unsigned int whose negation is still positive.
constexpr WideningRow kWideningRows[] = {
    {0x82FFD81E, -0x7D0027E2},
    {0x803FC009, -0x7FC03FF7},
    {0x80000000, -0x80000000LL},
    {0xFFFFFFFF, -1},
    {0x7FFFFFFF, 0x7FFFFFFF},
    {0x00000001, 1},
};

// Runs each row through the four wrappers that call widen. Every call overwrites seen.code, so
// each expectation has to follow its own call directly.
TEST_F(KernelCallsTest, CodesReachTheKernelWidenedWithTheirSign) {
    for (const WideningRow& row : kWideningRows) {
        formatMessageByCode(&logger, row.code, std::int64_t{0}, u"");
        EXPECT_EQ(seen.code, row.widened) << "formatMessageByCode " << std::hex << row.code;
        getContextMessageText(&context, row.code, buffer, 8, &outLength, std::int64_t{0}, u"");
        EXPECT_EQ(seen.code, row.widened) << "getContextMessageText " << std::hex << row.code;
        reportStatus(&context, 4, row.code, std::int64_t{0}, u"");
        EXPECT_EQ(seen.code, row.widened) << "reportStatus " << std::hex << row.code;
        // The fixture's kernel has no default message cell, so the null object still gets through
        // to formatMessage instead of ending in an early return.
        getKernelMessageText(nullptr, row.code, buffer, 8, &outLength, std::int64_t{0}, u"");
        EXPECT_EQ(seen.code, row.widened) << "getKernelMessageText " << std::hex << row.code;
    }
}

// The negative severity is the telling one: -2 widened as unsigned would arrive as 4294967294,
// while 4 looks the same either way.
TEST_F(KernelCallsTest, ReportStatusWidensTheSeverityAndReturnsWhatRecordStatusReturns) {
    EXPECT_EQ(reportStatus(&context, 4, 0x82FFD801, std::int64_t{7}, u"job"), kKernelStatus);
    EXPECT_EQ(seen.target, &context);
    EXPECT_EQ(seen.severity, 4);
    EXPECT_EQ(seen.number, 7);
    EXPECT_EQ(seen.text, u"job");
    reportStatus(&context, -2, 0x82FFD801, std::int64_t{0}, u"");
    EXPECT_EQ(seen.severity, -2);
}

// The fake reads the 3 and the text from the start of the list, so the test also shows that the
// wrapper consumed no argument of its own before handing it on.
TEST_F(KernelCallsTest, FormatMessageByCodeHandsOnTheArguments) {
    EXPECT_EQ(formatMessageByCode(&logger, 0x82FFD81E, std::int64_t{3}, u"abc"), kMadeMessage);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.target, &logger);
    EXPECT_EQ(seen.number, 3);
    EXPECT_EQ(seen.text, u"abc");
}

// The length 8 counts the units of the format without its NUL. The format is compared by address,
// so a wrapper that passed a copy would fail, and the 0 is the argument that the wrapper adds
// itself.
TEST_F(KernelCallsTest, FormatMessageTextHandsOnFormatAndArguments) {
    const char16_t* format = u"%*s done";
    EXPECT_EQ(formatMessageText(&logger, format, 8, std::int64_t{4}, u"grid"), kMadeMessage);
    EXPECT_EQ(seen.target, &logger);
    EXPECT_EQ(seen.reserved, 0);
    EXPECT_EQ(seen.format, format);
    EXPECT_EQ(seen.formatLength, 8);
    EXPECT_EQ(seen.number, 4);
    EXPECT_EQ(seen.text, u"grid");
}

// The fake writes no text, so the test compares the addresses of buffer and outLength rather than
// their contents.
TEST_F(KernelCallsTest, GetContextMessageTextHandsOnBufferAndArguments) {
    EXPECT_EQ(getContextMessageText(&context, 0x82FFE005, buffer, 8, &outLength, std::int64_t{2},
                                    u"ok"),
              kKernelStatus);
    EXPECT_EQ(seen.target, &context);
    EXPECT_EQ(seen.buffer, buffer);
    EXPECT_EQ(seen.capacity, 8);
    EXPECT_EQ(seen.outLength, &outLength);
    EXPECT_EQ(seen.number, 2);
    EXPECT_EQ(seen.text, u"ok");
}

// Unlike getKernelMessageText, formatWide does not consult the default cell: the caller's null
// goes into the block as it is, next to a zero.
TEST_F(KernelCallsTest, FormatWideBuildsTheObjectBlock) {
    const char16_t* format = u"%s";
    EXPECT_EQ(formatWide(nullptr, format, 2, buffer, 8, &outLength, std::int64_t{9}, u"x"),
              kKernelStatus);
    EXPECT_EQ(seen.target, &kernel);
    EXPECT_EQ(seen.object.messageObject, nullptr);
    EXPECT_EQ(seen.object.reserved, 0u);
    EXPECT_EQ(seen.format, format);
    EXPECT_EQ(seen.formatLength, 2);
    EXPECT_EQ(seen.buffer, buffer);
    EXPECT_EQ(seen.capacity, 8);
    EXPECT_EQ(seen.outLength, &outLength);
    EXPECT_EQ(seen.reserved, 0);
    EXPECT_EQ(seen.number, 9);
    EXPECT_EQ(seen.text, u"x");
}

// A missing cell and a cell that holds null are different cases: the first still calls the kernel
// with a null object, the second returns kMissingObject without a call. The last row pairs a
// caller's object with an empty cell to show that the cell does not matter once an object is
// given.
TEST_F(KernelCallsTest, GetKernelMessageTextTakesTheObjectFromTheDefaultCell) {
    // Only the addresses of these two count, as distinct objects to recognise in the block; their
    // values are never read.
    int defaultObject = 0, callersObject = 0;
    void* fullCell = &defaultObject;
    void* emptyCell = nullptr;
    struct Row {
        const char* what;
        void* callersObject;
        void** cell;
        StatusCode status;
        int kernelCalls;
        void* objectInBlock;
    };
    const Row rows[] = {
        {"no cell", nullptr, nullptr, kKernelStatus, 1, nullptr},
        {"cell holds an object", nullptr, &fullCell, kKernelStatus, 1, &defaultObject},
        {"cell holds null", nullptr, &emptyCell, qx::kMissingObject, 0, nullptr},
        {"caller's object", &callersObject, &emptyCell, kKernelStatus, 1, &callersObject},
    };
    for (const Row& row : rows) {
        // Clears the count and the recorded block, so that a row cannot pass or fail on what the
        // row before it left behind.
        seen = {};
        kernel.defaultMessageObject = row.cell;
        EXPECT_EQ(getKernelMessageText(row.callersObject, 0x803FC0DD, buffer, 8, &outLength,
                                       std::int64_t{5}, u"five"),
                  row.status)
            << row.what;
        EXPECT_EQ(seen.calls, row.kernelCalls) << row.what;
        // Without a kernel call seen holds just its reset values, and the checks below, such as
        // capacity 8, would fail.
        if (row.kernelCalls == 0) continue;
        EXPECT_EQ(seen.object.messageObject, row.objectInBlock) << row.what;
        EXPECT_EQ(seen.object.reserved, 0u) << row.what;
        EXPECT_EQ(seen.buffer, buffer) << row.what;
        EXPECT_EQ(seen.capacity, 8) << row.what;
        EXPECT_EQ(seen.outLength, &outLength) << row.what;
        EXPECT_EQ(seen.number, 5) << row.what;
        EXPECT_EQ(seen.text, u"five") << row.what;
    }
}

// --- the task wait ----------------------------------------------------------

struct WaitCall {
    QxTask* task;
    void* events;
    std::int64_t count;
    std::int64_t flags;
    std::uint8_t anyEvent;
    std::int32_t timeoutMs;
};

// Adds three tasks that share one fake, so the recorded task pointer tells which of them was
// waited on. Keeping the calls in a vector lets a test prove that exactly one wait took place, or
// none.
class WaitTest : public KernelCallsTest {
protected:
    static inline std::vector<WaitCall> waits;
    static inline QxTask* currentTask = nullptr;

    static StatusCode waitForEvents(QxTask* task, void* events, std::int64_t count,
                                    std::int64_t flags, std::uint8_t anyEvent,
                                    std::int32_t timeoutMs) {
        // The braces fill WaitCall in the order of its declaration, so its fields must stay in the
        // order of this parameter list.
        waits.push_back({task, events, count, flags, anyEvent, timeoutMs});
        // Differs from kKernelStatus, so a test that sees it knows that the status came from the
        // task.
        return 0x807FC001;
    }
    // Hands out what the test put in currentTask; null sends defaultTask on to mainTask.
    static QxTask* getCurrentTask(QxKernel*) { return currentTask; }

    void SetUp() override {
        // This override replaces the base SetUp, so it has to call it; otherwise no global kernel
        // would be stored for defaultTask to read.
        KernelCallsTest::SetUp();
        waits.clear();
        currentTask = nullptr;
        for (QxTask* task : {&given, &current, &main}) {
            task->structSize = sizeof(QxTask);
            task->waitForEvents = &waitForEvents;
        }
        kernel.getCurrentTask = &getCurrentTask;
    }

    QxTask given{}, current{}, main{};
};

// From row to row one more candidate becomes null, while those of lower rank stay set. A wrong
// order of choice would therefore pick another task and show up in waits[0].task.
TEST_F(WaitTest, ChoosesTheGivenThenTheCurrentThenTheMainTask) {
    struct Row {
        const char* what;
        QxTask* given;
        QxTask* current;
        QxTask* main;
        QxTask* waitedOn;
    };
    const Row rows[] = {
        {"given task", &given, &current, &main, &given},
        {"current task", nullptr, &current, &main, &current},
        {"main task", nullptr, nullptr, &main, &main},
    };
    for (const Row& row : rows) {
        // The list must hold this row's call alone, because the size is checked to be 1 and the
        // first entry is then examined.
        waits.clear();
        currentTask = row.current;
        kernel.mainTask = row.main;
        EXPECT_EQ(waitWithTimeout(row.given, nullptr, 0, 0, 1, 5000), 0x807FC001u) << row.what;
        ASSERT_EQ(waits.size(), 1u) << row.what;
        EXPECT_EQ(waits[0].task, row.waitedOn) << row.what;
    }
}

// count and flags have the same type, so the compiler would accept them swapped; the different
// values 3 and 0x10 would reveal it.
TEST_F(WaitTest, HandsOnTheWordsFlagAndTimeOut) {
    int events = 0;
    waitWithTimeout(&given, &events, 3, 0x10, 1, 5000);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].events, &events);
    EXPECT_EQ(waits[0].count, 3);
    EXPECT_EQ(waits[0].flags, 0x10);
    EXPECT_EQ(waits[0].anyEvent, 1);
    EXPECT_EQ(waits[0].timeoutMs, 5000);
}

// currentTask is null from SetUp and mainTask is cleared here, so defaultTask finds nothing. The
// empty list shows that the wrapper returned before using a task.
TEST_F(WaitTest, NoTaskAtAllFailsWithoutWaiting) {
    kernel.mainTask = nullptr;
    EXPECT_EQ(waitWithTimeout(nullptr, nullptr, 0, 0, 1, 5000), qx::kMissingObject);
    EXPECT_TRUE(waits.empty());
}

// --- the system query ---------------------------------------------------------

struct IdentityQuery {
    int calls = 0;
    std::int32_t what = 0;
    QxSystemInfo* info = nullptr;
    std::uint32_t selector = 0;
};
// Lies outside the fixture, whose SetUp does not reset it, so the test that uses it clears it
// first.
IdentityQuery identityQuery;

StatusCode fakeQuerySystemInfo(std::int32_t what, QxSystemInfo* info, std::uint32_t selector) {
    // The right-hand side is built from the old count before the assignment, so calls goes up by
    // one while the other fields are replaced.
    identityQuery = {identityQuery.calls + 1, what, info, selector};
    info->localHost = u"node7";
    // Lengths count the units without the NUL: five for node7, three for ada.
    info->localHostLength = 5;
    info->userName = u"ada";
    info->userNameLength = 3;
    return 0x807FC002;
}

// The expected 16 and 0x11200000 are written as numbers rather than by their constants' names, so
// a change to either constant fails here.
TEST_F(KernelCallsTest, QueryUserIdentityAsksForTheIdentityFields) {
    identityQuery = {};
    kernel.querySystemInfo = &fakeQuerySystemInfo;
    QxSystemInfo info{};
    EXPECT_EQ(queryUserIdentity(&info), 0x807FC002u);
    EXPECT_EQ(identityQuery.calls, 1);
    EXPECT_EQ(identityQuery.what, 16);
    EXPECT_EQ(identityQuery.info, &info);
    EXPECT_EQ(identityQuery.selector, 0x11200000u);
    // The caller reads the fields at their fixed places.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
    // Each text pointer takes 8 bytes and its length follows at once: 32 and 40 for the host, 144
    // and 152 for the user. Adding, removing or moving a field ahead of them in QxSystemInfo would
    // shift these offsets and break code that reads by position.
    EXPECT_EQ(*reinterpret_cast<const char16_t* const*>(bytes + 32), info.localHost);
    EXPECT_EQ(*reinterpret_cast<const std::int64_t*>(bytes + 40), 5);
    EXPECT_EQ(*reinterpret_cast<const char16_t* const*>(bytes + 144), info.userName);
    EXPECT_EQ(*reinterpret_cast<const std::int64_t*>(bytes + 152), 3);
}

// --- the clock ----------------------------------------------------------------

class ClockTest : public KernelCallsTest {
protected:
    // The fake copies this record to the caller, so a test can change the time between two calls
    // by editing it.
    static inline QxDateTimeRecord now{};
    static inline int readings = 0;

    static void getDateTime(QxDateTimeRecord* record, QxClock*) {
        ++readings;
        *record = now;
    }

    void SetUp() override {
        KernelCallsTest::SetUp();
        readings = 0;
        // Friday 18 December 2026, 12:34:56.789
        now = {2026, 12, 5, 18, 12, 34, 56, 789};
        clock.structSize = sizeof(clock);
        clock.getDateTime = &getDateTime;
        services.structSize = sizeof(services);
        services.clock = &clock;
        // Completes the chain that readClock follows from kernel to systemServices to clock; a
        // null at either link would give kMissingObject.
        kernel.systemServices = &services;
    }

    QxClock clock{};
    QxSystemServices services{};
};

// The record keeps the weekday, 5, between month and day, and its year comes first, while the
// outputs run month, day, year. The values all differ, so a mix-up of fields would show.
TEST_F(ClockTest, DateIsMonthDayYear) {
    std::uint32_t month = 0, day = 0, year = 0;
    EXPECT_EQ(getCurrentDate(&month, &day, &year), 0u);
    EXPECT_EQ(month, 12u);
    EXPECT_EQ(day, 18u);  // the day of the month, not of the week
    EXPECT_EQ(year, 2026u);
    EXPECT_EQ(readings, 1);
}

TEST_F(ClockTest, TimeCarriesTheMillisecondsInTheSeconds) {
    std::uint32_t hour = 0, minute = 0;
    double seconds = 0;
    EXPECT_EQ(getCurrentTime(&hour, &minute, &seconds), 0u);
    EXPECT_EQ(hour, 12u);
    EXPECT_EQ(minute, 34u);
    // 56 + 789 / 1000.0 has no exact binary form, so the comparison allows a few units in the last
    // place.
    EXPECT_DOUBLE_EQ(seconds, 56.789);
    EXPECT_EQ(readings, 1);

    // 7 + 250 / 1000.0 is exactly 7.25 in binary, which is why plain equality is enough for this
    // pair.
    now.second = 7;
    now.millisecond = 250;
    getCurrentTime(&hour, &minute, &seconds);
    EXPECT_EQ(seconds, 7.25);
    // The second call took a reading of its own, so the wrapper does not reuse an earlier one.
    EXPECT_EQ(readings, 2);
}

TEST_F(ClockTest, NoKernelWritesNothing) {
    // Takes back the kernel that SetUp stored. The fixture's clock stays connected, so the null
    // kernel alone causes the failure.
    storeGlobalKernel(nullptr);
    std::uint32_t month = 99, day = 99, year = 99, hour = 99, minute = 99;
    double seconds = 99;
    EXPECT_EQ(getCurrentDate(&month, &day, &year), qx::kMissingObject);
    EXPECT_EQ(getCurrentTime(&hour, &minute, &seconds), qx::kMissingObject);
    // The five outputs started at 99, so a stray write, even of zero, would move the sum away from
    // 495.
    EXPECT_EQ(month + day + year + hour + minute, 5 * 99u);
    EXPECT_EQ(seconds, 99);
    EXPECT_EQ(readings, 0);
}

}  // namespace
}  // namespace zeljixo
