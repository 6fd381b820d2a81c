// The two conversions against a fake locale service and a recording pool.
#include "kernelapi/transcoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "kernelapi/kernel_pointer.h"
#include "kernelapi/test_pool.h"
#include "qx/locale.h"

namespace zeljixo {
namespace {

using namespace std::string_view_literals;

constexpr std::int32_t kSessionEncoding = kEncodingUtf8;

// A locale service whose one transcoder writes a set output, and that
// remembers what it was asked.
struct FakeLocale {
    // How it behaves.
    StatusCode encodingStatus = 0;
    bool givesConverter = true;
    std::int64_t needed = -1;  // -1: the size query leaves the count alone
    std::string output;        // what the converter writes
    StatusCode convertStatus = 0;

    // What it saw.
    int encodingQueries = 0;
    int encodersMade = 0, decodersMade = 0, released = 0;
    std::int32_t converterEncoding = 0;
    QxContext* converterContext = nullptr;
    int sizeQueries = 0;
    std::int32_t sizeFrom = 0, sizeTo = 0;
    const void* sizeSource = nullptr;
    std::int64_t sizeSourceBytes = 0;
    int conversions = 0;
    const void* convertSource = nullptr;
    std::int64_t convertSourceBytes = 0;
    std::int64_t convertCapacity = 0;
};

class TranscodingTest : public ::testing::Test {
protected:
    // The service's entries are plain function pointers without a this, so the static functions
    // reach the current test's FakeLocale through this pointer; SetUp sets it.
    static inline FakeLocale* fake = nullptr;

    // Writes the encoding even when the status is a failure, so a conversion that overlooked the
    // status would carry on with a usable value.
    static StatusCode getSessionEncoding(QxLocaleService*, std::int32_t* encoding) {
        ++fake->encodingQueries;
        *encoding = kSessionEncoding;
        return fake->encodingStatus;
    }
    // Returns a failing status even when it sets the count, so every passing conversion also shows
    // that the count alone is used.
    static StatusCode getConvertedSize(QxLocaleService*, std::int32_t from, const void* source,
                                       std::int64_t sourceBytes, std::int32_t to,
                                       std::int64_t* bytesNeeded) {
        ++fake->sizeQueries;
        fake->sizeFrom = from;
        fake->sizeTo = to;
        fake->sizeSource = source;
        fake->sizeSourceBytes = sourceBytes;
        if (fake->needed >= 0) *bytesNeeded = fake->needed;
        return 0x807FC00F;  // not read by the conversions
    }
    // Shared by both creators, which differ only in the counter they raise. The encoding and
    // context are recorded even when null is returned.
    static QxTranscoder* makeConverter(std::int32_t encoding, QxContext* context) {
        fake->converterEncoding = encoding;
        fake->converterContext = context;
        return fake->givesConverter ? &transcoder : nullptr;
    }
    static QxTranscoder* createEncoder(QxLocaleService*, std::int32_t encoding, std::int64_t,
                                       QxContext* context) {
        ++fake->encodersMade;
        return makeConverter(encoding, context);
    }
    static QxTranscoder* createDecoder(QxLocaleService*, std::int32_t encoding, std::int64_t,
                                       QxContext* context) {
        ++fake->decodersMade;
        return makeConverter(encoding, context);
    }
    // Records its arguments before it can fail, then copies the set output. A failure leaves both
    // the buffer and *outBytes untouched.
    static StatusCode convert(QxTranscoder*, const void* source, std::int64_t sourceBytes,
                              void* buffer, std::int64_t capacity, std::int64_t* outBytes,
                              std::int64_t) {
        ++fake->conversions;
        fake->convertSource = source;
        fake->convertSourceBytes = sourceBytes;
        fake->convertCapacity = capacity;
        if (fake->convertStatus != 0) return fake->convertStatus;
        const auto size = static_cast<std::int64_t>(fake->output.size());
        // An output larger than the stated capacity gives a failure instead of an overrun, so a
        // test must set needed to at least the size of its output.
        if (size > capacity) return 0x807FC0FF;
        std::memcpy(buffer, fake->output.data(), fake->output.size());
        *outBytes = size;
        return 0;
    }
    static void release(QxTranscoder*) { ++fake->released; }

    // One static instance serves all tests: it holds no state, as everything seen goes into the
    // FakeLocale.
    static inline QxTranscoder transcoder{sizeof(QxTranscoder), &convert, &release};

    // Wires the fake service into a fake kernel and makes that the global one, which is where the
    // conversions look up the locale service.
    void SetUp() override {
        fake = &locale;
        service.structSize = sizeof(service);
        service.getSessionEncoding = &getSessionEncoding;
        service.getConvertedSize = &getConvertedSize;
        service.createEncoder = &createEncoder;
        service.createDecoder = &createDecoder;
        kernel.structSize = sizeof(kernel);
        kernel.localeService = &service;
        storeGlobalKernel(&kernel);
    }
    // Clears the global pointers because the kernel and the locale are members of the fixture and
    // end with it.
    void TearDown() override {
        storeGlobalKernel(nullptr);
        fake = nullptr;
    }

    ConversionContext request() { return {pool.pool(), &taskContext}; }

    // The bytes of a pool block from its start.
    static std::string_view bytesAt(const void* block, std::size_t count) {
        return {static_cast<const char*>(block), count};
    }

    FakeLocale locale;
    fakes::TestPool pool;
    QxContext taskContext{};
    QxLocaleService service{};
    QxKernel kernel{};
    // The outputs start as values that no conversion would leave, a non-null pointer and a count
    // of -1, so a check for null or zero proves that the call wrote them.
    char* sessionText = reinterpret_cast<char*>(0x1);
    std::int32_t sessionBytes = -1;
    char16_t* wideText = reinterpret_cast<char16_t*>(0x1);
    std::int64_t wideUnits = -1;
};

// Follows one text through the encoder: five UTF-16 units are 10 bytes in, and the accented letter
// takes two bytes in UTF-8, so 6 bytes come out.
TEST_F(TranscodingTest, WideToSessionFillsAPoolBufferFollowedByFourZeroBytes) {
    locale.output = "h\xC3\xA9llo";
    locale.needed = 6;
    const char16_t* text = u"h\u00E9llo";
    EXPECT_EQ(convertWideToSession(request(), text, 5, &sessionText, &sessionBytes), 0u);

    EXPECT_EQ(locale.encodersMade, 1);
    EXPECT_EQ(locale.converterEncoding, kSessionEncoding);
    EXPECT_EQ(locale.converterContext, &taskContext);
    EXPECT_EQ(locale.sizeFrom, kEncodingUtf16);
    EXPECT_EQ(locale.sizeTo, kSessionEncoding);
    EXPECT_EQ(locale.sizeSource, text);
    EXPECT_EQ(locale.sizeSourceBytes, 10);
    EXPECT_EQ(locale.convertSource, text);
    EXPECT_EQ(locale.convertSourceBytes, 10);
    EXPECT_EQ(locale.convertCapacity, 6);  // the four bytes stay out of the converter's reach
    EXPECT_EQ(locale.released, 1);

    ASSERT_EQ(pool.requests.size(), 1u);
    // 6 bytes for the text and 4 for the zeros.
    EXPECT_EQ(pool.requests[0].bytes, 10u);
    EXPECT_NE(pool.requests[0].flags & kPoolZeroFill, 0u);
    EXPECT_EQ(sessionBytes, 6);
    // The sv suffix keeps the embedded zeros in the expected text, so all 10 bytes are compared; a
    // plain literal would end at the first one.
    EXPECT_EQ(bytesAt(sessionText, 10), "h\xC3\xA9llo\0\0\0\0"sv);
}

// The opposite path: a decoder is made, and source and target encodings trade places in the size
// query.
TEST_F(TranscodingTest, SessionToWideCountsUnitsOfTwoBytes) {
    const std::u16string_view expected = u"abcde";
    // The converter's output is raw bytes, so the five expected units are stored as the 10 bytes
    // they occupy in memory.
    locale.output.assign(reinterpret_cast<const char*>(expected.data()), 10);
    locale.needed = 10;
    const char* bytes = "abcde";
    EXPECT_EQ(convertSessionToWide(request(), bytes, 5, &wideText, &wideUnits), 0u);

    EXPECT_EQ(locale.decodersMade, 1);
    EXPECT_EQ(locale.encodersMade, 0);
    EXPECT_EQ(locale.converterEncoding, kSessionEncoding);
    EXPECT_EQ(locale.converterContext, &taskContext);
    EXPECT_EQ(locale.sizeFrom, kSessionEncoding);
    EXPECT_EQ(locale.sizeTo, kEncodingUtf16);
    EXPECT_EQ(locale.sizeSource, bytes);
    EXPECT_EQ(locale.sizeSourceBytes, 5);
    EXPECT_EQ(locale.convertSourceBytes, 5);
    EXPECT_EQ(locale.convertCapacity, 10);
    EXPECT_EQ(locale.released, 1);

    ASSERT_EQ(pool.requests.size(), 1u);
    // 10 bytes for the text and 4 for the zeros; those four read back below as two zero units.
    EXPECT_EQ(pool.requests[0].bytes, 14u);
    EXPECT_EQ(wideUnits, 5);
    EXPECT_EQ(std::u16string_view(wideText, 7), u"abcde\0\0"sv);
}

// 9 bytes written make 9 / 2 = 4 whole units; the odd last byte is not counted.
TEST_F(TranscodingTest, SessionToWideRoundsAnOddByteCountDown) {
    locale.output = std::string(9, 'x');
    locale.needed = 10;
    EXPECT_EQ(convertSessionToWide(request(), "abcde", 5, &wideText, &wideUnits), 0u);
    EXPECT_EQ(wideUnits, 4);
}

// A zero length with a valid pointer and a null pointer with a length of 3 each return success
// before the kernel is consulted.
TEST_F(TranscodingTest, NothingToConvertTouchesNeitherLocaleNorPool) {
    EXPECT_EQ(convertWideToSession(request(), u"abc", 0, &sessionText, &sessionBytes), 0u);
    EXPECT_EQ(sessionText, nullptr);
    EXPECT_EQ(sessionBytes, 0);
    // The call above has set the pointer to null, so it is made non-null again; otherwise the next
    // check would pass even if nothing were written.
    sessionText = reinterpret_cast<char*>(0x1);
    EXPECT_EQ(convertWideToSession(request(), nullptr, 3, &sessionText, &sessionBytes), 0u);
    EXPECT_EQ(sessionText, nullptr);

    EXPECT_EQ(convertSessionToWide(request(), "abc", 0, &wideText, &wideUnits), 0u);
    EXPECT_EQ(wideText, nullptr);
    EXPECT_EQ(wideUnits, 0);
    wideText = reinterpret_cast<char16_t*>(0x1);
    EXPECT_EQ(convertSessionToWide(request(), nullptr, 3, &wideText, &wideUnits), 0u);
    EXPECT_EQ(wideText, nullptr);

    EXPECT_EQ(locale.encodingQueries, 0);
    EXPECT_EQ(locale.encodersMade + locale.decodersMade, 0);
    EXPECT_TRUE(pool.requests.empty());
}

// Each failure leaves both outputs empty, so that no caller takes it for a
// produced text, and leaves no converter or buffer behind.
struct FailureRow {
    const char* what;
    // Changes the defaults that the test has set for a working conversion, so that just one step
    // fails.
    void (*arrange)(FakeLocale&, fakes::TestPool&);
    StatusCode status;
    // How many allocations are attempted before the failure: 0 when it comes before the pool is
    // reached, 1 from the allocation on. A refused request counts too.
    std::size_t poolRequests;
};

const FailureRow kFailureRows[] = {
    {"no converter", [](FakeLocale& l, fakes::TestPool&) { l.givesConverter = false; },
     qx::kMissingObject, 0},
    {"pool runs dry", [](FakeLocale&, fakes::TestPool& p) { p.runDry(); }, qx::kOutOfMemory, 1},
    {"conversion fails", [](FakeLocale& l, fakes::TestPool&) { l.convertStatus = 0x807FC0AB; },
     0x807FC0AB, 1},
    {"no session encoding", [](FakeLocale& l, fakes::TestPool&) { l.encodingStatus = 0x807FC0AC; },
     0x807FC0AC, 0},
};

// What one conversion handed back, whichever its direction.
struct Produced {
    // The pointer is untyped and the count is widened, so that one set of checks fits both char
    // and char16_t results.
    StatusCode status;
    const void* text;
    std::int64_t count;
    int convertersMade;
};

// Runs each row of kFailureRows in each direction, with a fresh pool and reset counters for every
// pair.
TEST_F(TranscodingTest, FailuresProduceNothingInEitherDirection) {
    struct Direction {
        const char* name;
        std::int64_t needed;  // what the size query answers and the converter writes
        // Lambdas without captures convert to this pointer type; the FakeLocale is passed in so
        // that they can read the counter of their own direction.
        Produced (*convert)(ConversionContext request, const FakeLocale& locale);
    };
    // Three letters are 3 bytes in the session encoding and 6 in UTF-16, hence the two values of
    // needed.
    const Direction directions[] = {
        {"wide to session", 3,
         [](ConversionContext request, const FakeLocale& seen) {
             char* text = reinterpret_cast<char*>(0x1);
             std::int32_t bytes = -1;
             const StatusCode status = convertWideToSession(request, u"abc", 3, &text, &bytes);
             return Produced{status, text, bytes, seen.encodersMade};
         }},
        {"session to wide", 6,
         [](ConversionContext request, const FakeLocale& seen) {
             char16_t* text = reinterpret_cast<char16_t*>(0x1);
             std::int64_t units = -1;
             const StatusCode status = convertSessionToWide(request, "abc", 3, &text, &units);
             return Produced{status, text, units, seen.decodersMade};
         }},
    };
    for (const Direction& direction : directions) {
        for (const FailureRow& row : kFailureRows) {
            const std::string what = std::string(direction.name) + ", " + row.what;
            // Assigned in place, so the pointer that the fake's functions use stays valid while
            // the settings and counters start afresh.
            locale = FakeLocale{};
            fakes::TestPool failingPool;
            locale.needed = direction.needed;
            // As long as the size answered, so the conversion would succeed but for the arranged
            // failure.
            locale.output = std::string(static_cast<std::size_t>(direction.needed), 'x');
            row.arrange(locale, failingPool);
            const Produced produced = direction.convert({failingPool.pool(), &taskContext}, locale);
            EXPECT_EQ(produced.status, row.status) << what;
            EXPECT_EQ(produced.text, nullptr) << what;
            EXPECT_EQ(produced.count, 0) << what;
            EXPECT_EQ(failingPool.requests.size(), row.poolRequests) << what;
            // Only a failing conversion happens with a buffer already allocated, so its row alone,
            // known by its status, expects one block freed.
            EXPECT_EQ(failingPool.freed.size(), row.status == 0x807FC0AB ? 1u : 0u) << what;
            // A release is due only if a converter really existed: creation was reached and did
            // not return null. So the rows without a converter or an encoding expect 0.
            EXPECT_EQ(locale.released, locale.givesConverter && produced.convertersMade ? 1 : 0)
                << what;
        }
    }
}

// With no count set, the request is 0 + 4 = 4 bytes and the converter gets a capacity of 0. The
// result is a non-null empty text, unlike the null given for empty input.
TEST_F(TranscodingTest, AnUnsetNeededCountStaysZero) {
    locale.needed = -1;  // the size query sets nothing
    locale.output = "";
    EXPECT_EQ(convertWideToSession(request(), u"abc", 3, &sessionText, &sessionBytes), 0u);
    ASSERT_EQ(pool.requests.size(), 1u);
    EXPECT_EQ(pool.requests[0].bytes, 4u);
    EXPECT_EQ(locale.convertCapacity, 0);
    EXPECT_EQ(sessionBytes, 0);
    EXPECT_EQ(bytesAt(sessionText, 4), "\0\0\0\0"sv);
}

}  // namespace
}  // namespace zeljixo
