// The level test and the log-line helpers against a fake logger.
#include "kernelapi/log_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

namespace {

// Counts the allocations of this test program while armed, to show that a
// log call allocates nothing of its own.
int allocations = 0;
bool countingAllocations = false;

}  // namespace

// Replaces the global operator new for the whole test program, so allocations made inside the
// standard library's containers and strings are counted too. Direct calls to std::malloc are not
// seen.
void* operator new(std::size_t size) {
    if (countingAllocations) ++allocations;
    // std::malloc(0) may return null, which would be taken here for exhausted memory, so an empty
    // request asks for one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// Not inlined: the compiler would take the free of memory from this
// operator new for a mismatch.
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
// The compiler may choose the sized form when it knows the size of the object. It has to end in
// std::free as well, since the memory came from std::malloc.
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace zeljixo {
namespace {

// Invented addresses, not objects: the fakes return them and the tests compare them, so nothing
// may dereference them. They differ, so a message handed over in the wrong parameter is noticed.
QxLogMessage* const kCodeMessage = reinterpret_cast<QxLogMessage*>(0xC0DE0);
QxLogMessage* const kTextMessage = reinterpret_cast<QxLogMessage*>(0x7E770);
constexpr const char16_t* kSourcePath = u"qxext/src/zeljixo";

// The arguments of the latest logMessage call. The line text is missing here because its pointer
// is good only during the call; lineTextSeen holds the copy.
struct LoggedLine {
    std::int32_t level;
    std::int64_t reserved1, reserved2, reserved3;
    const char16_t* sourcePath;
    std::int32_t kind;
    QxLogMessage* textMessage;
    QxLogMessage* codeMessage;
};

// The logger's operations are plain function pointers, so the fakes are static and record into
// static members. Those outlive a single test: SetUp resets the counters, the two switches and
// last, while the recorded arguments keep their old values until the next call. Check a counter
// before trusting them.
class LogLineTest : public ::testing::Test {
protected:
    static inline int enabledQueries = 0;
    static inline std::int32_t enabledLevelAsked = 0;
    static inline bool enabled = false;
    static inline int formats = 0;
    static inline std::int64_t formattedCode = 0;
    // Borrows the format text from the caller, so it stays valid here because the tests pass
    // string literals.
    static inline std::u16string_view formattedText;
    static inline std::int64_t firstArgument = 0;
    static inline const char16_t* secondArgument = nullptr;
    static inline bool makesMessage = true;
    static inline int lines = 0;
    static inline LoggedLine last{};

    static std::uint8_t isEnabledFor(QxLogger*, std::int32_t level) {
        ++enabledQueries;
        enabledLevelAsked = level;
        return enabled ? 1 : 0;
    }
    static QxLogMessage* formatByCode(QxLogger*, std::int64_t code, va_list args) {
        ++formats;
        formattedCode = code;
        // The reads must match what the tests pass, in order and type: a 64-bit integer, then a
        // UTF-16 pointer. That is why the calls spell out std::int64_t{4}; a plain 4 would be an
        // int, and reading it as 64 bits is undefined.
        firstArgument = va_arg(args, std::int64_t);
        secondArgument = va_arg(args, const char16_t*);
        return makesMessage ? kCodeMessage : nullptr;
    }
    static QxLogMessage* formatText(QxLogger*, std::int64_t, const char16_t* format,
                                    std::int64_t length, va_list args) {
        ++formats;
        // Built from pointer and length, so a wrong length from the caller shows up in the
        // comparison.
        formattedText = {format, static_cast<std::size_t>(length)};
        firstArgument = va_arg(args, std::int64_t);
        secondArgument = va_arg(args, const char16_t*);
        return makesMessage ? kTextMessage : nullptr;
    }
    static StatusCode logMessage(QxLogger*, std::int32_t level, std::int64_t reserved1,
                                 std::int64_t reserved2, std::int64_t reserved3,
                                 const char16_t* lineText, const char16_t* sourcePath,
                                 std::int32_t kind, QxLogMessage* textMessage,
                                 QxLogMessage* codeMessage) {
        ++lines;
        last = {level, reserved1, reserved2, reserved3, sourcePath, kind, textMessage, codeMessage};
        // The line text lives on the caller's stack: keep a copy, without
        // allocating.
        std::size_t i = 0;
        // Stops at 15 units, which leaves the last of the 16 for the zero. The largest 32-bit line
        // number has 10 digits, so no line number is cut.
        for (; lineText[i] != 0 && i + 1 < std::size(lineTextSeen); ++i)
            lineTextSeen[i] = lineText[i];
        lineTextSeen[i] = 0;
        return 0;
    }
    static inline char16_t lineTextSeen[16]{};

    void SetUp() override {
        // The statics carry over from the test before, whereas ops and logger are new with each
        // fixture object and have to be wired again.
        enabledQueries = formats = lines = 0;
        enabled = false;
        makesMessage = true;
        last = {};
        ops.structSize = sizeof(ops);
        ops.isEnabledFor = &isEnabledFor;
        ops.formatByCode = &formatByCode;
        ops.formatText = &formatText;
        ops.logMessage = &logMessage;
        logger.ops = &ops;
    }

    void setLevels(std::int32_t own, std::int32_t inherited) {
        logger.ownLevel = own;
        logger.inheritedLevel = inherited;
    }

    // The expected line text, built independently of the code under test. Decimal digits are
    // ASCII, so widening each char to a UTF-16 unit keeps its value.
    static std::u16string decimal(std::uint_least32_t line) {
        const std::string digits = std::to_string(line);
        return {digits.begin(), digits.end()};
    }

    QxLoggerOps ops{};
    QxLogger logger{};
};

TEST_F(LogLineTest, LevelTest) {
    struct Row {
        std::int32_t own, inherited;
        bool enabledFor;
        std::int32_t level;
        bool passes;
        bool asksLogger;
    };
    // The first level that is not 0 decides, own before inherited, and a line passes when its
    // level is at least that value. For {6, 2, true, 4} the own level 6 decides and 4 fails,
    // although the inherited 2 would have let it through.
    const Row rows[] = {
        {4, 0, false, 4, true, false},   // own level, not above
        {4, 0, false, 6, true, false},
        {4, 0, true, 3, false, false},   // above: fails whatever the logger says
        {0, 5, false, 5, true, false},   // inherited level when own is 0
        {0, 5, true, 4, false, false},
        {6, 2, true, 4, false, false},   // own level wins over inherited
        {2, 6, false, 4, true, false},
        {0, 0, true, 2, true, true},     // both 0: isEnabledFor decides
        {0, 0, false, 7, false, true},
    };
    for (const Row& row : rows) {
        setLevels(row.own, row.inherited);
        enabled = row.enabledFor;
        // SetUp runs once for the whole table, so the counter has to start again for each row.
        enabledQueries = 0;
        EXPECT_EQ(passesLevelTest(&logger, row.level), row.passes)
            << "own " << row.own << " inherited " << row.inherited << " level " << row.level;
        // Where a level is set, the count of 0 shows that the answer came without a call into the
        // logger.
        EXPECT_EQ(enabledQueries, row.asksLogger ? 1 : 0);
        if (row.asksLogger) {
            EXPECT_EQ(enabledLevelAsked, row.level);
        }
    }
}

TEST_F(LogLineTest, LogCodeWritesTheMessageByCodeWithTheCallersLine) {
    setLevels(3, 0);
    // Must stay directly above the log call: the helper records the line of its caller, and the +
    // 1 names exactly the next line. Anything inserted between the two breaks the comparison
    // below.
    const std::uint_least32_t line = __LINE__ + 1;
    logCode(&logger, kLevelError, kSourcePath, qx::gridMessage(30), std::int64_t{4}, u"grid");
    ASSERT_EQ(lines, 1);
    // The top bit of the 32-bit code is set, so as a signed value it is 0x82FFD81E - 0x100000000 =
    // -0x7D0027E2. Widening without the sign would give a positive number here.
    EXPECT_EQ(formattedCode, -0x7D0027E2);  // 0x82FFD81E, widened with its sign
    EXPECT_EQ(firstArgument, 4);
    EXPECT_EQ(std::u16string_view(secondArgument), u"grid");
    EXPECT_EQ(last.level, kLevelError);
    EXPECT_EQ(std::u16string_view(lineTextSeen), decimal(line));
    EXPECT_EQ(last.sourcePath, kSourcePath);
    EXPECT_EQ(last.kind, 25);
    // The OR is 0 only if all three values are 0.
    EXPECT_EQ(last.reserved1 | last.reserved2 | last.reserved3, 0);
    // A message made by code travels in the last parameter and leaves the text one null; logText
    // does the reverse.
    EXPECT_EQ(last.textMessage, nullptr);
    EXPECT_EQ(last.codeMessage, kCodeMessage);
}

TEST_F(LogLineTest, LogTextWritesTheMessageFromTheFormat) {
    setLevels(0, 2);
    // As above, this has to stay on the line just before the call.
    const std::uint_least32_t line = __LINE__ + 1;
    logText(&logger, kLevelTrace, kSourcePath, u"%*s entered", std::int64_t{3}, u"job");
    ASSERT_EQ(lines, 1);
    // The fake does not expand the format, so this checks that the placeholders reach the logger
    // untouched, with their arguments beside them.
    EXPECT_EQ(formattedText, u"%*s entered");
    EXPECT_EQ(firstArgument, 3);
    EXPECT_EQ(std::u16string_view(secondArgument), u"job");
    EXPECT_EQ(last.level, kLevelTrace);
    EXPECT_EQ(std::u16string_view(lineTextSeen), decimal(line));
    EXPECT_EQ(last.kind, 25);
    EXPECT_EQ(last.textMessage, kTextMessage);
    EXPECT_EQ(last.codeMessage, nullptr);
}

TEST_F(LogLineTest, AFailingLevelTestMakesNoMessageAndAllocatesNothing) {
    setLevels(5, 0);
    allocations = 0;
    // Armed around the log calls alone, because the checks of the test framework may allocate as
    // well.
    countingAllocations = true;
    logCode(&logger, kLevelDebug, kSourcePath, qx::frontMessage(5), std::int64_t{1}, u"x");
    logText(&logger, kLevelInfo, kSourcePath, u"%s", std::int64_t{1}, u"x");
    countingAllocations = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(formats, 0);
    EXPECT_EQ(lines, 0);
    // The own level of 5 settles both calls, so the logger is not even asked.
    EXPECT_EQ(enabledQueries, 0);
}

TEST_F(LogLineTest, APassingLineAllocatesNothingOfItsOwn) {
    setLevels(2, 0);
    allocations = 0;
    countingAllocations = true;
    logCode(&logger, kLevelFatal, kSourcePath, qx::frontMessage(5), std::int64_t{1}, u"x");
    countingAllocations = false;
    EXPECT_EQ(allocations, 0);
    // Shows that the line was really written; without this, a failing level test would also give 0
    // allocations. The fakes add none, since they store into fixed members.
    EXPECT_EQ(lines, 1);
}

TEST_F(LogLineTest, ANullMessageLogsNothing) {
    setLevels(2, 0);
    makesMessage = false;
    logCode(&logger, kLevelError, kSourcePath, qx::gridMessage(1), std::int64_t{0}, u"");
    logText(&logger, kLevelError, kSourcePath, u"%s", std::int64_t{0}, u"");
    // Both formatters were asked, so it is the null message, not the level test, that kept
    // logMessage from being called.
    EXPECT_EQ(formats, 2);
    EXPECT_EQ(lines, 0);
}

TEST_F(LogLineTest, LineNumbersBecomeDecimalText) {
    // Covers one digit, the step from 9 to 10, and 4294967295, the largest 32-bit value.
    // writeLogLine is called directly, so no levels are needed.
    for (std::uint_least32_t line : {1u, 9u, 10u, 25u, 4096u, 4294967295u}) {
        writeLogLine(&logger, kLevelInfo, kSourcePath, line, kTextMessage, nullptr);
        EXPECT_EQ(std::u16string_view(lineTextSeen), decimal(line));
    }
}

}  // namespace
}  // namespace zeljixo
