// The locale service: session encoding, transcoders, locale name.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/locale/locale_service.h"
#include "runtime/kernel/locale/locale_test_environment.h"

namespace qxrt {
namespace {

using testing::ScopedEnvironment;

// Drives the locale service through its operation tables, as a caller would: make a service, ask
// it for an encoding, a size, a name or a transcoder, then compare statuses, counts and bytes.
// Owning pointers hand services and transcoders back through their matching release calls.
// RecordingContext takes the place of a task context and keeps the statuses that failed creations
// record. Tests that depend on the locale set the variables through ScopedEnvironment before they
// ask, because the service reads the environment at the time of the call.
struct ServiceDeleter {
    void operator()(QxLocaleService* service) const { destroyLocaleService(service); }
};
using ServicePtr = std::unique_ptr<QxLocaleService, ServiceDeleter>;

// Release goes through the object's own table, since the concrete type is private to the service.
// unique_ptr skips the deleter for null, so a failed creation can be held and then checked.
struct TranscoderDeleter {
    void operator()(QxTranscoder* transcoder) const { transcoder->release(transcoder); }
};
using TranscoderPtr = std::unique_ptr<QxTranscoder, TranscoderDeleter>;

ServicePtr makeService() {
    // createLocaleService does not use its kernel argument, so null is enough.
    ServicePtr service(createLocaleService(nullptr));
    EXPECT_NE(service, nullptr);
    return service;
}

std::int32_t sessionEncodingOf(QxLocaleService* service) {
    // Starts at -1, so a call that reports success without storing an id shows up in the caller's
    // comparison.
    std::int32_t encoding = -1;
    EXPECT_EQ(service->getSessionEncoding(service, &encoding), 0u);
    return encoding;
}

// A task context that keeps what was recorded in it, with the two text
// arguments that the no-converter status carries.
struct RecordingContext : QxContext {
    // The texts are copies, because the recorded pointers lead into strings that recordNoConverter
    // destroys when it returns.
    struct Entry {
        std::int64_t severity;
        std::int64_t status;
        std::u16string from;
        std::u16string to;
    };

    RecordingContext() : QxContext{sizeof(QxContext), nullptr, &record} {}

    // Reads the arguments in the order recordNoConverter passes them, from and then to, as
    // char16_t pointers. A status with other arguments could not be read this way.
    static StatusCode record(QxContext* context, std::int64_t severity, std::int64_t status, va_list args) {
        auto& self = static_cast<RecordingContext&>(*context);
        const auto* from = va_arg(args, const char16_t*);
        const auto* to = va_arg(args, const char16_t*);
        self.entries.push_back({severity, status, from, to});
        return 0;
    }

    std::vector<Entry> entries;
};

// --- session encoding -------------------------------------------------------

struct EncodingCase {
    // Null means unset, while "" sets the variable to an empty value; the cases need both.
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    std::int32_t expected;
};

// Shown in the names of the test cases.
void PrintTo(const EncodingCase& c, std::ostream* out) {
    // Streaming a null char pointer is undefined, so null is replaced by a word.
    auto show = [](const char* value) { return value != nullptr ? value : "unset"; };
    *out << "LC_ALL=" << show(c.lcAll) << " LC_CTYPE=" << show(c.lcCtype) << " LANG=" << show(c.lang);
}

class SessionEncoding : public ::testing::TestWithParam<EncodingCase> {};

// This machine has the C, C.UTF-8 and POSIX locales only, so most names below
// are locales it lacks: their codeset comes from the name itself.
TEST_P(SessionEncoding, FollowsTheFirstLocaleVariableThatIsSet) {
    const EncodingCase& c = GetParam();
    ScopedEnvironment environment;
    // Sets or unsets all three variables, so those of the machine running the test cannot decide
    // the result.
    environment.setLocale(c.lcAll, c.lcCtype, c.lang);
    const ServicePtr service = makeService();
    EXPECT_EQ(sessionEncodingOf(service.get()), c.expected);
}

// In the last case the empty LC_ALL is skipped and LC_CTYPE comes before LANG, so SJIS gives 7.
// For "en_US.ISO8859-15@euro" the modifier is cut off before the lookup, which gives 3. The plain
// "ko_KR" case relies on that locale not being installed, since an installed locale's own codeset
// is used first.
INSTANTIATE_TEST_SUITE_P(
    Variables, SessionEncoding,
    ::testing::Values(EncodingCase{nullptr, nullptr, nullptr, kEncodingUtf8},  // no variable: UTF-8
                      EncodingCase{nullptr, nullptr, "ko_KR.UTF-8", kEncodingUtf8},
                      EncodingCase{nullptr, nullptr, "C.UTF-8", kEncodingUtf8},
                      EncodingCase{nullptr, nullptr, "C", 1},      // ASCII stays ASCII
                      EncodingCase{nullptr, nullptr, "POSIX", 1},
                      EncodingCase{nullptr, nullptr, "ko_KR.eucKR", 5},
                      EncodingCase{nullptr, nullptr, "en_US.ISO8859-15@euro", 3},
                      EncodingCase{nullptr, nullptr, "ko_KR", kEncodingUtf8},            // no codeset named
                      EncodingCase{nullptr, nullptr, "xx_YY.NOSUCHSET", kEncodingUtf8},  // iconv lacks it
                      EncodingCase{"C", nullptr, "ko_KR.eucKR", 1},                     // LC_ALL first
                      EncodingCase{"", "ja_JP.SJIS", "C.UTF-8", 7}));                   // empty is unset

TEST(SessionEncodingExtra, ACodesetOutsideTheTableGetsAnIdThatMakesConverters) {
    ScopedEnvironment environment;
    environment.setLocale(nullptr, nullptr, "uk_UA.KOI8-U");
    const ServicePtr service = makeService();
    const std::int32_t encoding = sessionEncodingOf(service.get());
    EXPECT_GE(encoding, kFirstExtraEncoding);
    // The second lookup must find the entry that the first one added to the registry, not append
    // another.
    EXPECT_EQ(sessionEncodingOf(service.get()), encoding) << "the same codeset keeps its id";
    RecordingContext context;
    // The registry belongs to one service, so an id from 1000 up has to be used with the service
    // that handed it out.
    const TranscoderPtr encoder(service->createEncoder(service.get(), encoding, 0, &context));
    ASSERT_NE(encoder, nullptr);
    const std::u16string text = u"\u0404";  // Ukrainian IE, one byte in KOI8-U
    char out[4] = {};
    std::int64_t written = 0;
    // Lengths are in bytes, so the single UTF-16 unit counts as 2.
    EXPECT_EQ(encoder->convert(encoder.get(), text.data(), 2, out, sizeof out, &written, 0), 0u);
    EXPECT_EQ(written, 1);
    // Where char is signed, 0xB4 would compare as -76 without the cast.
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xB4);
}

// --- conversions ------------------------------------------------------------

const std::u16string kKorean = u"작업 상태: 완료 (한국어)";
// Spelled out as bytes, so the expected result does not come from the converter under test. Each
// Hangul syllable takes three bytes, each space or punctuation mark one.
const std::string kKoreanUtf8 = "\xEC\x9E\x91\xEC\x97\x85 \xEC\x83\x81\xED\x83\x9C: \xEC\x99\x84\xEB\xA3\x8C "
                                "(\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4)";

class Conversion : public ::testing::TestWithParam<std::int32_t> {
protected:
    ServicePtr service = makeService();
    RecordingContext context;

    // Sizes are in bytes on both sides, for UTF-16 too. The initial -1 is returned if the call
    // stores nothing.
    std::int64_t neededFor(std::int32_t from, const void* source, std::int64_t bytes, std::int32_t to) {
        std::int64_t needed = -1;
        EXPECT_EQ(service->getConvertedSize(service.get(), from, source, bytes, to, &needed), 0u);
        return needed;
    }
};

// The way the program converts: ask the size, then convert into exactly that.
TEST_P(Conversion, KoreanTextGoesThereAndBackWithExactSizes) {
    const std::int32_t encoding = GetParam();
    // The 15 units are 30 bytes: 9 syllables and 6 ASCII characters. That makes 9 * 3 + 6 = 33
    // bytes in UTF-8 and 9 * 2 + 6 = 24 in EUC-KR.
    const auto sourceBytes = static_cast<std::int64_t>(kKorean.size() * 2);
    const std::int64_t encodedSize = neededFor(kEncodingUtf16, kKorean.data(), sourceBytes, encoding);
    ASSERT_GT(encodedSize, 0);

    const TranscoderPtr encoder(service->createEncoder(service.get(), encoding, 0, &context));
    ASSERT_NE(encoder, nullptr);
    // With no spare byte in the buffer, success shows that the size was enough, and the equal
    // count below shows that it was not too large.
    std::string encoded(static_cast<std::size_t>(encodedSize), '\0');
    std::int64_t written = -1;
    ASSERT_EQ(encoder->convert(encoder.get(), kKorean.data(), sourceBytes, encoded.data(), encodedSize, &written, 0), 0u);
    EXPECT_EQ(written, encodedSize);
    if (encoding == kEncodingUtf8) {
        EXPECT_EQ(encoded, kKoreanUtf8);
    }

    // The way back must need the same 30 bytes; a byte order mark added in decoding would make it
    // 32.
    const std::int64_t decodedSize = neededFor(encoding, encoded.data(), encodedSize, kEncodingUtf16);
    EXPECT_EQ(decodedSize, sourceBytes);
    const TranscoderPtr decoder(service->createDecoder(service.get(), encoding, 0, &context));
    ASSERT_NE(decoder, nullptr);
    // The size is in bytes and the string's length in units, hence the half.
    std::u16string decoded(static_cast<std::size_t>(decodedSize / 2), u'\0');
    ASSERT_EQ(decoder->convert(decoder.get(), encoded.data(), encodedSize, decoded.data(), decodedSize, &written, 0), 0u);
    EXPECT_EQ(written, decodedSize);
    EXPECT_EQ(decoded, kKorean);
    // Successful creations and conversions record nothing.
    EXPECT_TRUE(context.entries.empty());
}

TEST_P(Conversion, ATextThatDoesNotFitFailsWithoutWritingPastTheBuffer) {
    const std::int32_t encoding = GetParam();
    const auto sourceBytes = static_cast<std::int64_t>(kKorean.size() * 2);
    const std::int64_t needed = neededFor(kEncodingUtf16, kKorean.data(), sourceBytes, encoding);
    const TranscoderPtr encoder(service->createEncoder(service.get(), encoding, 0, &context));
    ASSERT_NE(encoder, nullptr);
    // For UTF-8 these are 0, 1, 16 and 32 bytes, for EUC-KR 0, 1, 12 and 23. One byte is too short
    // for the first syllable, the half falls inside the syllable after the second space, and the
    // last lacks room only for the closing bracket.
    for (const std::int64_t capacity : {std::int64_t{0}, std::int64_t{1}, needed / 2, needed - 1}) {
        // The filler reaches 8 bytes beyond the full result, so a write past the capacity would
        // change it.
        std::string buffer(static_cast<std::size_t>(needed) + 8, '#');
        std::int64_t written = -1;
        EXPECT_EQ(encoder->convert(encoder.get(), kKorean.data(), sourceBytes, buffer.data(), capacity, &written, 0),
                  kConversionNoRoom)
            << "capacity " << capacity;
        EXPECT_EQ(written, 0);
        // Compared from the capacity on only: a failed conversion may leave partial output before
        // that point.
        EXPECT_EQ(buffer.substr(static_cast<std::size_t>(capacity)),
                  std::string(buffer.size() - static_cast<std::size_t>(capacity), '#'))
            << "capacity " << capacity;
    }
    // The transcoder is not left in a half state by the failures.
    std::string buffer(static_cast<std::size_t>(needed), '\0');
    std::int64_t written = -1;
    EXPECT_EQ(encoder->convert(encoder.get(), kKorean.data(), sourceBytes, buffer.data(), needed, &written, 0), 0u);
    EXPECT_EQ(written, needed);
}

// An encoding added here must be able to hold Hangul, or the round trip fails.
INSTANTIATE_TEST_SUITE_P(Encodings, Conversion, ::testing::Values(kEncodingUtf8, 5 /* EUC-KR */));

// The source is raw bytes, for UTF-16 too, so a case can end in the middle of a unit. The label
// serves both as printed text and as the base of the test name.
struct InvalidCase {
    const char* label;
    std::int32_t from;
    std::string source;
    std::int32_t to;
};

void PrintTo(const InvalidCase& c, std::ostream* out) { *out << c.label; }

class InvalidInput : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidInput, IsRefusedBySizeAndByConversion) {
    const InvalidCase& c = GetParam();
    const ServicePtr service = makeService();
    std::int64_t needed = 12345;
    // Sizing has to run the conversion to get its count, so it meets the same bad input as convert
    // does.
    EXPECT_EQ(service->getConvertedSize(service.get(), c.from, c.source.data(), static_cast<std::int64_t>(c.source.size()),
                                        c.to, &needed),
              kConversionInvalid);
    EXPECT_EQ(needed, 12345) << "a failed size leaves the count alone";

    RecordingContext context;
    // Transcoders have UTF-16 on one side, so the source encoding alone decides between encoder
    // and decoder.
    const TranscoderPtr transcoder(c.from == kEncodingUtf16 ? service->createEncoder(service.get(), c.to, 0, &context)
                                                            : service->createDecoder(service.get(), c.from, 0, &context));
    ASSERT_NE(transcoder, nullptr);
    // Far larger than any of these short inputs needs, so lack of room cannot be the cause of the
    // failure.
    char buffer[64];
    std::int64_t written = -1;
    EXPECT_EQ(transcoder->convert(transcoder.get(), c.source.data(), static_cast<std::int64_t>(c.source.size()), buffer,
                                  sizeof buffer, &written, 0),
              kConversionInvalid);
    // Unlike the size call, convert replaces the caller's value with 0 when it fails.
    EXPECT_EQ(written, 0);
}

// Copies the units in memory order, which is the native order that kEncodingUtf16 means. The
// explicit length keeps the zero bytes that ASCII letters have in UTF-16.
std::string bytesOfUtf16(std::u16string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size() * 2};
}

// The literal is split after \xD800 so that "c" is not read as a further hex digit. "abc" is 6
// bytes, and cutting it to 5 leaves half a unit. 0xC3 needs a continuation byte, which 0x28 is
// not, and 0xED opens a sequence of three bytes that stops after two. The last text is valid but
// has no ASCII form, and is refused with the same status.
INSTANTIATE_TEST_SUITE_P(
    Inputs, InvalidInput,
    ::testing::Values(InvalidCase{"lone surrogate", kEncodingUtf16, bytesOfUtf16(u"ab\xD800" "c"), kEncodingUtf8},
                      InvalidCase{"odd UTF-16 byte count", kEncodingUtf16, bytesOfUtf16(u"abc").substr(0, 5), kEncodingUtf8},
                      InvalidCase{"malformed UTF-8", kEncodingUtf8, "ok \xC3\x28", kEncodingUtf16},
                      InvalidCase{"cut UTF-8 sequence", kEncodingUtf8, "ok \xED\x95", kEncodingUtf16},
                      InvalidCase{"Korean in ASCII", kEncodingUtf16, bytesOfUtf16(u"상태"), 1}),
    [](const auto& info) {
        std::string name = info.param.label;
        // GoogleTest allows no spaces or hyphens in test names, so "lone surrogate" becomes
        // "lone_surrogate". The cast keeps negative char values away from isalnum, where they are
        // undefined.
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(ConversionEdges, AnEmptyTextNeedsNothingAndConvertsToNothing) {
    const ServicePtr service = makeService();
    std::int64_t needed = -1;
    EXPECT_EQ(service->getConvertedSize(service.get(), kEncodingUtf16, u"", 0, kEncodingUtf8, &needed), 0u);
    EXPECT_EQ(needed, 0);
    const TranscoderPtr encoder(service->createEncoder(service.get(), kEncodingUtf8, 0, nullptr));
    ASSERT_NE(encoder, nullptr);
    char buffer[4] = {'#', '#', '#', '#'};
    std::int64_t written = -1;
    // A capacity of 0 is enough for an empty text, and the untouched '#' below shows that no
    // terminator is written.
    EXPECT_EQ(encoder->convert(encoder.get(), u"", 0, buffer, 0, &written, 0), 0u);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(buffer[0], '#');
}

TEST(ConversionEdges, AnUnknownEncodingGivesNoTranscoderAndRecordsWhy) {
    const ServicePtr service = makeService();
    RecordingContext context;
    // 777 lies below kFirstExtraEncoding and has no name, so the failure comes before iconv is
    // asked.
    EXPECT_EQ(service->createEncoder(service.get(), 777, 0, &context), nullptr);
    EXPECT_EQ(service->createDecoder(service.get(), 777, 0, &context), nullptr);
    ASSERT_EQ(context.entries.size(), 2u);
    EXPECT_EQ(context.entries[0].severity, 4);
    EXPECT_EQ(context.entries[0].status, static_cast<std::int32_t>(kNoConverter)) << "widened with its sign";
    // This name holds on a little-endian machine, since nativeUtf16Name follows the byte order.
    EXPECT_EQ(context.entries[0].from, u"UTF-16LE");
    EXPECT_EQ(context.entries[0].to, u"encoding 777");
    EXPECT_EQ(context.entries[1].from, u"encoding 777");
    EXPECT_EQ(context.entries[1].to, u"UTF-16LE");
    std::int64_t needed = -1;
    // The size call takes no context, so its status is the only report of the unknown id.
    EXPECT_EQ(service->getConvertedSize(service.get(), 777, "a", 1, kEncodingUtf16, &needed), kNoConverter);
    EXPECT_EQ(service->createEncoder(service.get(), 777, 0, nullptr), nullptr) << "no context, no record, no crash";
}

// --- locale name ------------------------------------------------------------

struct NameCase {
    // The capacity counts the terminator, while the expected text leaves it out.
    const char* lang;
    std::int64_t capacity;
    std::u16string expected;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << "LANG=" << (c.lang != nullptr ? c.lang : "unset") << " capacity " << c.capacity;
}

class LocaleName : public ::testing::TestWithParam<NameCase> {};

TEST_P(LocaleName, IsTheVariableWithoutCodesetCutToFit) {
    const NameCase& c = GetParam();
    ScopedEnvironment environment;
    environment.setLocale(nullptr, nullptr, c.lang);
    const ServicePtr service = makeService();
    // No case may have a capacity above 32, because the last check subtracts it from this size.
    std::u16string buffer(32, u'#');
    std::int64_t length = c.capacity;
    EXPECT_EQ(service->getLocaleName(service.get(), buffer.data(), &length), 0u);
    ASSERT_EQ(length, static_cast<std::int64_t>(c.expected.size()));
    EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
    // With capacity 0 there is no room even for the terminator, so none is expected.
    if (c.capacity > 0) {
        EXPECT_EQ(buffer[c.expected.size()], u'\0');
    }
    EXPECT_EQ(buffer.substr(static_cast<std::size_t>(c.capacity)), std::u16string(32 - c.capacity, u'#'));
}

// "sr_RS@latin" has no codeset, so the cut falls at the "@". For "en_US", capacity 4 leaves three
// units and the terminator, 1 the terminator alone, and 0 nothing. The unset case gives "C" where
// the system offers no locale of its own, as on POSIX.
INSTANTIATE_TEST_SUITE_P(Names, LocaleName,
                         ::testing::Values(NameCase{"ko_KR.UTF-8", 19, u"ko_KR"}, NameCase{nullptr, 19, u"C"},
                                           NameCase{"C.UTF-8", 19, u"C"},
                                           NameCase{"en_US.ISO8859-15@euro", 19, u"en_US"},
                                           NameCase{"sr_RS@latin", 19, u"sr_RS"}, NameCase{"en_US", 4, u"en_"},
                                           NameCase{"en_US", 1, u""}, NameCase{"en_US", 0, u""}));

}  // namespace
}  // namespace qxrt
