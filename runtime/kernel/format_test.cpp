/*
 * Checks the UTF-16 formatter by making real variadic calls to its two entry points and comparing
 * status and text. Table rows go through formatBoth, which formats one argument list into a string
 * and into a buffer and expects the same outcome from both. formatString covers the string form
 * alone, for texts longer than formatBoth's buffer and for a result that is not empty beforehand.
 * Cuts, terminators and writes outside the buffer are checked in a fixture that surrounds the
 * target with guard units. What is read follows from the signature, or from the format when the
 * signature is null, so the arguments passed must match that in type and order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "runtime/kernel/format.h"
#include "runtime/kernel/kernel_parts.h"

namespace {

using qxrt::formatToBuffer;
using qxrt::formatToString;
using qxrt::kTextTruncated;

// The exact types the formatter reads, so that no test passes a long long
// where it reads a std::int64_t.
constexpr std::int64_t len(std::int64_t n) { return n; }
constexpr std::int32_t i32(std::int32_t n) { return n; }
// Typed, because a bare nullptr passed through the ellipsis would not have the pointer type that
// va_arg names.
constexpr const char16_t* kNull = nullptr;

struct Formatted {
    StatusCode status;
    std::u16string text;
};

// Formats one argument list through both entry points; they must agree.
Formatted formatBoth(std::u16string_view format, const char* signature, ...) {
    // The second call gets its own copy, made before the first call runs: once a va_list has been
    // handed to a function that may read from it, the caller cannot count on its position.
    va_list args;
    va_start(args, signature);
    va_list again;
    va_copy(again, args);
    Formatted result{};
    result.status = formatToString(format, signature, args, result.text);
    // Room for 4095 units and the terminator. A longer text would be cut here but not in the
    // string, so the two statuses would differ; such texts belong in formatString.
    std::array<char16_t, 4096> buffer;
    // Starts at a value no successful call reports, so a length that was never stored shows up in
    // the check below.
    std::int64_t length = -1;
    StatusCode bufferStatus = formatToBuffer(format, signature, again, buffer.data(),
                                             static_cast<std::int64_t>(buffer.size()), &length);
    va_end(again);
    va_end(args);
    EXPECT_EQ(bufferStatus, result.status);
    EXPECT_GE(length, 0);
    // A negative length cast to std::size_t would become a huge view size, so the comparison is
    // skipped once the check above has failed.
    if (length >= 0) {
        EXPECT_EQ(std::u16string_view(buffer.data(), static_cast<std::size_t>(length)), result.text);
    }
    return result;
}

// An argument list cannot be stored in a table, so each row holds a function that makes the call
// itself. It is a plain function pointer, which means the lambdas in the tables cannot capture
// anything.
struct Row {
    const char* what;
    std::u16string_view expected;
    Formatted (*run)();
};

// Runs the rows in order, each under its own trace so that a failure inside formatBoth also names
// the row. Status 0 is expected throughout, even where a conversion is copied: that is normal
// output, not an error.
void expectRows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Formatted got = row.run();
        EXPECT_EQ(got.status, 0u);
        EXPECT_EQ(got.text, row.expected);
    }
}

// A counted text is not terminated: the formatter must take only its length.
constexpr char16_t kJobNoTerminator[] = {u'j', u'o', u'b', u'4', u'2'};

// The %u and %x rows pass values with bit 31 set. The formatter reads them as std::int32_t and
// casts back before printing: 0x80000014 is read as -2147483628 and comes out as 2147483668. In
// the row with "ifs*s" the signature yields four arguments, since fs* stands for a length and a
// text.
TEST(Format, EachConversionPrintsItsArgument) {
    expectRows({
        {"counted text takes exactly its length", u"[hello]",
         [] { return formatBoth(u"[%*s]", nullptr, len(5), u"hello world"); }},
        {"counted text needs no terminator", u"[job42]",
         [] { return formatBoth(u"[%*s]", nullptr, len(5), kJobNoTerminator); }},
        {"precision form is the same pair", u"[hel]", [] { return formatBoth(u"[%.*s]", nullptr, len(3), u"hello"); }},
        {"negative length prints nothing", u"[]", [] { return formatBoth(u"[%*s]", nullptr, len(-1), u"abc"); }},
        {"null counted text prints nothing", u"[]", [] { return formatBoth(u"[%*s]", nullptr, len(3), kNull); }},
        {"null precision text prints nothing", u"[]", [] { return formatBoth(u"[%.*s]", nullptr, len(3), kNull); }},
        {"empty counted text", u"[]", [] { return formatBoth(u"[%*s]", nullptr, len(0), u""); }},
        {"terminated text", u"[abc]", [] { return formatBoth(u"[%s]", nullptr, u"abc"); }},
        {"null terminated text", u"[(null)]", [] { return formatBoth(u"[%s]", nullptr, kNull); }},
        {"empty terminated text", u"[]", [] { return formatBoth(u"[%s]", nullptr, u""); }},
        {"decimal, both ends of int32", u"0|-1|-2147483648|2147483647",
         [] {
             return formatBoth(u"%d|%d|%d|%d", nullptr, i32(0), i32(-1), std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max());
         }},
        {"hex is unsigned lower case", u"0x803fc0a1|0|ffffffff",
         [] { return formatBoth(u"0x%x|%x|%x", nullptr, 0x803FC0A1u, 0u, 0xFFFFFFFFu); }},
        {"unsigned decimal: an option id with bit 31 set", u"2147483668|0",
         [] { return formatBoth(u"%u|%u", nullptr, 0x80000014u, 0u); }},
        {"percent sign", u"100% of 42%", [] { return formatBoth(u"100%% of %d%%", nullptr, i32(42)); }},
        {"text outside ASCII passes unchanged", u"[在目录|😀]",
         [] { return formatBoth(u"[%*s|%s]", nullptr, len(3), u"在目录", u"😀"); }},
        {"a format without conversions", u"Cannot create events.",
         [] { return formatBoth(u"Cannot create events.", ""); }},
        {"signature letters fs*, s, i", u"7 hel abc",
         [] { return formatBoth(u"%d %.*s %s", "ifs*s", i32(7), len(3), u"hello", u"abc"); }},
        {"91/4 with i", u"Status returned=0x803fc009.",
         [] { return formatBoth(u"Status returned=0x%x.", "i", 0x803FC009u); }},
        {"92/24 with iis", u"Zeljixo Utility Version 9.30 (build date: 18DEC2026)",
         [] { return formatBoth(u"Zeljixo Utility Version %d.%d (build date: %s)", "iis", i32(9), i32(30), u"18DEC2026"); }},
        {"91/71 in Chinese with fs*fs*fs*", u"    正在启动网格作业 job7，以检索网格作业 \"job42\"（ID 1234）的结果",
         [] {
             return formatBoth(u"    正在启动网格作业 %.*s，以检索网格作业 \"%.*s\"（ID %.*s）的结果", "fs*fs*fs*", len(4),
                               u"job7", len(5), kJobNoTerminator, len(4), u"1234");
         }},
    });
}

// A positional counted text must name the argument right before it as its length. With "%4$*3$s",
// argument 3 is 10 and argument 4 is "/grid/work/more", so "/grid/work" is printed. The rows
// without a signature work because their conversions together name each number from 1 up with no
// gap, in whatever order they stand.
TEST(Format, PositionalConversionsReorderTheArguments) {
    expectRows({
        {"91/59 in Chinese: the directory before the job", u"在目录 \"/grid/work\" 中找不到网格作业 \"job42\"。",
         [] {
             return formatBoth(u"在目录 \"%4$*3$s\" 中找不到网格作业 \"%2$*1$s\"。", "fsfs", len(5), kJobNoTerminator,
                               len(10), u"/grid/work/more");
         }},
        {"91/59 in Chinese without a signature", u"在目录 \"/grid/work\" 中找不到网格作业 \"job42\"。",
         [] {
             return formatBoth(u"在目录 \"%4$*3$s\" 中找不到网格作业 \"%2$*1$s\"。", nullptr, len(5),
                               kJobNoTerminator, len(10), u"/grid/work/more");
         }},
        {"91/59 in English with the same arguments", u"Grid job \"job42\" not found in directory \"/grid/work\".",
         [] {
             return formatBoth(u"Grid job \"%*s\" not found in directory \"%*s\".", "fsfs", len(5), kJobNoTerminator,
                               len(10), u"/grid/work/more");
         }},
        {"91/8 in Chinese: the search string before the server", u"无法使用搜索字符串 (Name=X) 找到 Zel 应用服务器 APPSRV 的元数据。",
         [] { return formatBoth(u"无法使用搜索字符串 %2$s 找到 Zel 应用服务器 %1$s 的元数据。", "ss", u"APPSRV", u"(Name=X)"); }},
        {"91/8 in Chinese without a signature", u"无法使用搜索字符串 (Name=X) 找到 Zel 应用服务器 APPSRV 的元数据。",
         [] { return formatBoth(u"无法使用搜索字符串 %2$s 找到 Zel 应用服务器 %1$s 的元数据。", nullptr, u"APPSRV", u"(Name=X)"); }},
        {"positional numbers", u"ff 7", [] { return formatBoth(u"%2$x %1$d", "ii", i32(7), 255u); }},
        {"positional precision form", u"[hel]", [] { return formatBoth(u"[%2$.*1$s]", "fs*", len(3), u"hello"); }},
        {"one argument used twice", u"a-a", [] { return formatBoth(u"%1$s-%1$s", "s", u"a"); }},
        {"a positional conversion leaves the plain turn alone", u"b a",
         [] { return formatBoth(u"%2$s %s", nullptr, u"a", u"b"); }},
    });
}

// 91/65, the longest signature: seven counted strings.
constexpr const char* kSevenCounted = "fsfsfsfsfsfsfs";

// Fourteen arguments, a length before each text. The lengths are written by hand and must not
// exceed their texts, because the formatter takes them at their word.
Formatted formatFinishedJob(std::u16string_view format) {
    return formatBoth(format, kSevenCounted, len(5), u"job42", len(7), u"SASApp1", len(18), u"18DEC2026:21:20:19",
                      len(18), u"18DEC2026:21:20:25", len(5), u"node3", len(18), u"18DEC2026:21:22:01", len(1),
                      u"0");
}

TEST(Format, SevenCountedStringsOf91_65) {
    // Both formats use plain conversions and receive the same arguments, so the translation has to
    // keep the English order of the seven values.
    const struct {
        const char* language;
        std::u16string_view format;
        std::u16string_view expected;
    } texts[] = {
        {"English", u"  %*s (%*s) is Finished:  Submitted: %*s, Started: %*s on Host %*s, Ended: %*s, RC:%*s",
         u"  job42 (SASApp1) is Finished:  Submitted: 18DEC2026:21:20:19, Started: 18DEC2026:21:20:25 on Host "
         u"node3, Ended: 18DEC2026:21:22:01, RC:0"},
        {"Chinese", u"  %*s (%*s) 已完成    提交时间：%*s，开始时间：%*s，运行主机：%*s，结束时间：%*s，RC:%*s",
         u"  job42 (SASApp1) 已完成    提交时间：18DEC2026:21:20:19，开始时间：18DEC2026:21:20:25，运行主机：node3，"
         u"结束时间：18DEC2026:21:22:01，RC:0"},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.language);
        Formatted got = formatFinishedJob(text.format);
        EXPECT_EQ(got.status, 0u);
        EXPECT_EQ(got.text, text.expected);
    }
}

// Each of these would, if taken as a conversion, read an argument the call
// does not have or read one as the wrong kind; each stays as written.
TEST(Format, ConversionsWithoutTheirArgumentAreCopiedAsWritten) {
    // A failed parse copies just the '%' and scanning resumes at the next unit. That is why
    // "%1$%d" gives "%1$7": the first '%' and "1$" are plain text, and %d then takes argument 1. A
    // conversion that parses but finds no argument of its kind is copied whole. With a null
    // signature, "%2$s" alone reads nothing, because argument 1 has no known kind and cannot be
    // stepped over.
    expectRows({
        {"unknown conversion letter", u"a%qb", [] { return formatBoth(u"a%qb", nullptr, i32(1)); }},
        {"trailing percent sign", u"50%", [] { return formatBoth(u"50%", nullptr); }},
        {"a width belongs to numbers alone", u"[%5s]", [] { return formatBoth(u"[%5s]", nullptr, u"x"); }},
        {"counted number", u"%*d", [] { return formatBoth(u"%*d", nullptr, len(1), i32(7)); }},
        {"number beyond the signature", u"a b %3$s", [] { return formatBoth(u"%s %s %3$s", "ss", u"a", u"b"); }},
        {"plain conversion beyond the signature", u"a b %s", [] { return formatBoth(u"%s %s %s", "ss", u"a", u"b"); }},
        {"empty signature", u"%s", [] { return formatBoth(u"%s", ""); }},
        {"signature ends at a letter it does not know", u"a %s", [] { return formatBoth(u"%s %s", "sq", u"a"); }},
        {"signature ends at an f without s", u"%d", [] { return formatBoth(u"%d", "fi"); }},
        {"a number where the signature holds a text", u"%d", [] { return formatBoth(u"%d", "s", u"abc"); }},
        {"a terminated text where the signature holds a counted one", u"%2$s",
         [] { return formatBoth(u"%2$s", "fs", len(5), kJobNoTerminator); }},
        {"a counted text where the signature holds a terminated one", u"%*s",
         [] { return formatBoth(u"%*s", "s", u"abc"); }},
        {"without a signature, an argument no conversion names stops the reading", u"%2$s",
         [] { return formatBoth(u"%2$s", nullptr, u"a", u"b"); }},
        {"without a signature, the first conversion fixes the kind", u"7 %1$s",
         [] { return formatBoth(u"%1$d %1$s", nullptr, i32(7)); }},
        {"a counted text with the length of another (fuzz finding)", u"%2$*3$s",
         [] { return formatBoth(u"%2$*3$s", "fsfs", len(5), kJobNoTerminator, len(10), u"/grid/work/more"); }},
        {"a counted text with the length of another, no signature", u"[%4$*1$s]",
         [] { return formatBoth(u"[%4$*1$s]", nullptr, len(10), kJobNoTerminator); }},
        {"positional text with a plain length", u"%1$*s", [] { return formatBoth(u"%1$*s", nullptr, len(1), u"a"); }},
        {"plain text with a positional length", u"%*1$s", [] { return formatBoth(u"%*1$s", nullptr, len(1), u"a"); }},
        {"argument number 0", u"%0$s", [] { return formatBoth(u"%0$s", nullptr, u"a"); }},
        {"an argument number too large for any integer", u"%99999999999999999999$s",
         [] { return formatBoth(u"%99999999999999999999$s", nullptr, u"a"); }},
        {"precision without its star", u"%.5s", [] { return formatBoth(u"%.5s", nullptr, u"a"); }},
        {"a broken conversion does not swallow the next one", u"%1$7",
         [] { return formatBoth(u"%1$%d", nullptr, i32(7)); }},
    });
}

TEST(Format, AtMost32ArgumentsAreRead) {
    std::u16string format;
    // One conversion more than kMaxFormatArguments. The 33rd asks for argument 33, which was never
    // gathered, so it appears as written after the 32 numbers.
    for (int i = 0; i < 33; ++i) format += u"%d,";
    Formatted got = formatBoth(format, nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                               21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33);
    EXPECT_EQ(got.text, u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,%d,");

    // Seventeen counted strings are 34 arguments: the seventeenth pair is left unread.
    std::string signature;
    format.clear();
    // After sixteen pairs the list holds 32 kinds, and a pair is added whole or not at all. The
    // seventeenth conversion therefore finds neither its length nor its text and is copied.
    for (int i = 0; i < 17; ++i) {
        signature += "fs";
        format += u"%*s";
    }
    const char16_t* x = u"x";
    got = formatBoth(format, signature.c_str(), len(1), x, len(1), x, len(1), x, len(1), x, len(1), x, len(1), x,
                     len(1), x, len(1), x, len(1), x, len(1), x, len(1), x, len(1), x, len(1), x, len(1), x, len(1),
                     x, len(1), x, len(1), x);
    EXPECT_EQ(got.text, u"xxxxxxxxxxxxxxxx%*s");
}

// Calls formatToString alone, so the text may be of any length and no agreement with the buffer
// form is checked.
Formatted formatString(std::u16string_view format, const char* signature, ...) {
    va_list args;
    va_start(args, signature);
    Formatted result{};
    // The result must replace what the string held; text that was appended or left in place would
    // show up in the comparison.
    result.text = u"left over from before";
    result.status = formatToString(format, signature, args, result.text);
    va_end(args);
    return result;
}

TEST(Format, ToStringTakesATextOfAnyLength) {
    std::u16string longText(100000, u'z');
    // The size is cast to std::int64_t, the type read for a length. The result has 100002 units,
    // far more than formatBoth's buffer could take.
    Formatted got = formatString(u"<%*s>", nullptr, len(static_cast<std::int64_t>(longText.size())), longText.c_str());
    EXPECT_EQ(got.status, 0u);
    EXPECT_EQ(got.text, u"<" + longText + u">");

    // With nothing to write, the string must still end up empty rather than keep its earlier text.
    got = formatString(u"", nullptr);
    EXPECT_EQ(got.status, 0u);
    EXPECT_EQ(got.text, u"");
}

// A buffer with guard units around the part the formatter may write.
class FormatIntoBuffer : public ::testing::Test {
protected:
    // None of the texts expected in these tests contains this unit, so finding it means the
    // position was not written.
    static constexpr char16_t kGuard = 0xFFFE;
    // Four of the 64 units lie before the buffer, which leaves 60 from its start; a test's
    // capacity must not go beyond that.
    static constexpr std::size_t kBefore = 4;

    // Googletest runs this before each test. Tests that format more than once call it again, so
    // that output from an earlier call cannot pass for output of the next.
    void SetUp() override { units_.fill(kGuard); }

    // Formats into the guarded buffer and records the length and capacity that written() and
    // expectGuardsIntact() rely on, so call it before either of them.
    StatusCode format(std::int64_t capacity, std::u16string_view format, const char* signature, ...) {
        va_list args;
        va_start(args, signature);
        length_ = -1;
        StatusCode status = formatToBuffer(format, signature, args, buffer(), capacity, &length_);
        va_end(args);
        capacity_ = capacity;
        return status;
    }

    char16_t* buffer() { return units_.data() + kBefore; }
    // A view into units_, so its content changes with the next call or SetUp. A length still at -1
    // counts as empty.
    std::u16string_view written() const {
        return {units_.data() + kBefore, static_cast<std::size_t>(std::max<std::int64_t>(length_, 0))};
    }
    // Every unit outside the first capacity units of the buffer is untouched.
    void expectGuardsIntact() const {
        // A zero or negative capacity counts as 0; no unit is then skipped below and the whole
        // array must still hold the guard.
        std::size_t end = kBefore + static_cast<std::size_t>(std::max<std::int64_t>(capacity_, 0));
        for (std::size_t i = 0; i < units_.size(); ++i) {
            if (i >= kBefore && i < end) continue;
            // The cast turns the wrapped difference into a signed offset from the buffer's start:
            // index 1 is reported as unit -3.
            EXPECT_EQ(units_[i], kGuard) << "unit " << static_cast<std::ptrdiff_t>(i - kBefore) << " overwritten";
        }
    }

    std::array<char16_t, 64> units_;
    std::int64_t length_ = -1;
    std::int64_t capacity_ = 0;
};

TEST_F(FormatIntoBuffer, EveryCapacityGivesThePartThatFits) {
    // Plain text, a counted and a terminated text, numbers and a copied
    // conversion: a cut can fall inside each of them.
    const std::u16string_view full = u"ab-cd|ef|-42|1f|%q";
    // The full text has 18 units, so the loop runs from -1 to 20: no room at all, a cut at each
    // position, the exact fit at 19 and one unit to spare.
    for (std::int64_t capacity = -1; capacity <= static_cast<std::int64_t>(full.size()) + 2; ++capacity) {
        SCOPED_TRACE(testing::Message() << "capacity " << capacity);
        SetUp();
        StatusCode status = format(capacity, u"ab-%*s|%s|%d|%x|%q", nullptr, len(2), u"cde", u"ef", i32(-42), 0x1Fu);
        expectGuardsIntact();
        // Without room for a terminator the formatter leaves the buffer alone, so there is no text
        // or terminator to look at.
        if (capacity <= 0) {
            EXPECT_EQ(status, kTextTruncated);
            EXPECT_EQ(length_, 0);
            continue;
        }
        // Strictly greater, because the terminator takes one unit: 18 units of text need a
        // capacity of 19.
        bool fits = capacity > static_cast<std::int64_t>(full.size());
        EXPECT_EQ(status, fits ? 0u : kTextTruncated);
        // At capacity 7 this is the first six units, "ab-cd|". Past the exact fit, substr stops at
        // the end of the text by itself.
        EXPECT_EQ(written(), full.substr(0, static_cast<std::size_t>(capacity - 1)));
        EXPECT_EQ(buffer()[length_], u'\0');
    }
}

TEST_F(FormatIntoBuffer, ACutNeverSplitsASurrogatePair) {
    // Two units of room take the 'a' and the first half of the emoji's pair. That half is dropped
    // again, so the length is 1 and the terminator stands at index 1.
    EXPECT_EQ(format(3, u"a%s", nullptr, u"😀b"), kTextTruncated);
    EXPECT_EQ(written(), u"a");
    EXPECT_EQ(buffer()[1], u'\0');
    expectGuardsIntact();

    SetUp();
    // Three units hold the 'a' and the complete pair. The cut falls before the 'b', and since the
    // last unit is a second half, nothing is dropped.
    EXPECT_EQ(format(4, u"a%s", nullptr, u"😀b"), kTextTruncated);
    EXPECT_EQ(written(), u"a😀");
    expectGuardsIntact();
}

TEST_F(FormatIntoBuffer, PositionalTextThatDoesNotFit) {
    // Eleven units of room: five for the opening text up to the quotation mark, then six of
    // argument 4, so the cut falls inside a counted text that was named by position.
    EXPECT_EQ(format(12, u"在目录 \"%4$*3$s\" 中找不到网格作业 \"%2$*1$s\"。", "fsfs", len(5), kJobNoTerminator, len(10),
                     u"/grid/work"),
              kTextTruncated);
    EXPECT_EQ(written(), u"在目录 \"/grid/");
    expectGuardsIntact();
}

TEST_F(FormatIntoBuffer, NullBufferAndNullLength) {
    std::int64_t length = -1;
    // The fixture's format() passes its own buffer and length, so the null cases call the
    // formatter directly. The signature is a named parameter because va_start needs one before the
    // ellipsis.
    auto withNullBuffer = [&length](const char* signature, ...) {
        va_list args;
        va_start(args, signature);
        StatusCode status = formatToBuffer(u"%s", signature, args, nullptr, 16, &length);
        va_end(args);
        return status;
    };
    EXPECT_EQ(withNullBuffer("s", u"abc"), qx::kMissingObject);
    // The length is set to 0 before the buffer is checked, so it is valid even when the call
    // fails.
    EXPECT_EQ(length, 0);

    auto withNullLength = [this](const char* signature, ...) {
        va_list args;
        va_start(args, signature);
        StatusCode status = formatToBuffer(u"%s", signature, args, buffer(), 16, nullptr);
        va_end(args);
        return status;
    };
    EXPECT_EQ(withNullLength("s", u"abc"), 0u);
    // No length is reported here, so the view is built by searching for the terminator, which also
    // shows that it was written.
    EXPECT_EQ(std::u16string_view(buffer()), u"abc");
}

}  // namespace

// The job directory's time stamp is made of zero-padded numbers; a width
// pads, never cuts, and belongs to numbers alone.
TEST(Format, NumbersTakeAWidthAndAZeroFlag) {
    // For "%03d" and -5 the sign counts towards the width: two units are written, one zero is
    // added, and it goes after the sign, giving "-05". In the "%2$03d" row nothing names argument
    // 1, so no argument is read at all. "%04s" does not parse, so the integer passed with it is
    // never taken for a pointer.
    const struct {
        std::u16string_view format;
        std::int32_t value;
        std::u16string_view expected;
    } cases[] = {
        {u"%04d", 7, u"0007"},       {u"%02d", 12, u"12"},     {u"%03d", 1234, u"1234"},
        {u"%03d", -5, u"-05"},       {u"%4d", 42, u"  42"},    {u"%02x", 10, u"0a"},
        {u"%03u", 9, u"009"},        {u"%2$03d", 3, u"%2$03d"},  // no second argument
        {u"%04s", 0, u"%04s"},       // a text has no width
    };
    for (const auto& c : cases) {
        Formatted got = formatString(c.format, nullptr, c.value);
        // The format is narrowed unit by unit for the failure message, which works because these
        // formats are plain ASCII.
        EXPECT_EQ(got.text, c.expected) << std::string(c.format.begin(), c.format.end());
    }
    Formatted stamp = formatString(u"%04d-%02d-%02d_%02d.%02d.%02d.%03d", nullptr, 2026, 1, 9, 8, 5, 3, 7);
    EXPECT_EQ(stamp.text, u"2026-01-09_08.05.03.007");
    // The position comes first, then the zero flag, then the width: "%2$02d" is argument 2, padded
    // with zeros to two units.
    Formatted positional = formatString(u"%2$02d/%1$02d", nullptr, 4, 9);
    EXPECT_EQ(positional.text, u"09/04");
}
