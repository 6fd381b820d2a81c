// The locale service on Windows: code-page converters under iconv's names,
// and the session codeset taken from the console.
#include <windows.h>

#include <gtest/gtest.h>

#include "runtime/kernel/locale/locale_service.h"
#include "runtime/kernel/locale/message_language.h"

namespace qxrt {
namespace {

// The span only views the caller's characters, so the text must outlive the call that uses it. A
// string literal arrives here without its closing NUL, so "abc" gives 3 bytes.
std::span<const std::byte> bytesOf(std::string_view text) { return std::as_bytes(std::span(text)); }
std::span<const std::byte> bytesOf(std::u16string_view text) { return std::as_bytes(std::span(text)); }

// Converts the input in one call and returns the output, or an empty string when the conversion
// reports a status other than 0. Where no converter opens, status keeps the caller's value, so
// callers start it at something other than what they expect.
std::string convertAll(const char* from, const char* to, std::span<const std::byte> input, StatusCode& status) {
    auto converter = IconvConverter::open(from, to);
    EXPECT_TRUE(converter) << from << " to " << to;
    if (!converter) return {};
    // The buffer does not grow, so a case's result has to fit in 64 bytes.
    std::string out(64, '\0');
    const auto result = converter->convert(input, std::as_writable_bytes(std::span(out)));
    status = result.status;
    out.resize(result.status == 0 ? result.bytes : 0);
    return out;
}

TEST(WindowsConverters, ConvertBetweenCodePagesThroughUtf16) {
    struct Case {
        const char* from;
        const char* to;
        std::string input;
        std::string output;
    };
    // The euro sign shows the re-encoding: three bytes in UTF-8 become the single byte 80 in 1252.
    const Case cases[] = {
        {"UTF-8", "WINDOWS-1252", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},
        {"CP1252", "UTF-8", "caf\xE9", "caf\xC3\xA9"},
        {"EUC-KR", "UTF-8", "\xC7\xD1", "\xED\x95\x9C"},  // HAN
        {"SHIFT_JIS", "UTF-8", "\x93\xFA", "\xE6\x97\xA5"},  // sun
        {"utf8", "ISO-8859-1", "\xC3\xBC", "\xFC"},
    };
    for (const Case& c : cases) {
        StatusCode status = 1;
        EXPECT_EQ(convertAll(c.from, c.to, bytesOf(c.input), status), c.output) << c.from << " to " << c.to;
        EXPECT_EQ(status, 0u);
    }
}

TEST(WindowsConverters, Utf16IsTheNativeOrder) {
    StatusCode status = 1;
    const std::u16string text = u"\u00E9\U0001F600";
    // The text is three UTF-16 units, the last two a surrogate pair. They must come out as one
    // four-byte UTF-8 sequence after the two bytes of the first character.
    EXPECT_EQ(convertAll(nativeUtf16Name(), "UTF-8", bytesOf(text), status), "\xC3\xA9\xF0\x9F\x98\x80");
    const std::string back = convertAll("UTF-8", nativeUtf16Name(), bytesOf("\xC3\xA9"), status);
    // Stops the test unless there is exactly one UTF-16 unit, since the next line reads two bytes
    // as a char16_t.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(back.data()), 1), u"\u00E9");
}

TEST(WindowsConverters, TextThatDoesNotFitIsRefusedNotPatched) {
    struct Case {
        const char* from;
        const char* to;
        std::string input;
    };
    const Case cases[] = {
        {"UTF-8", "WINDOWS-1252", "\xE4\xB8\xAD"},  // no CJK in 1252, and no look-alike
        {"UTF-8", "CP1252", "\xC4\x8C"},            // C caron would best-fit to C
        {"UTF-8", "UTF-16LE", "\xC3"},              // cut short
        {"UTF-8", "UTF-16LE", "\xED\xA0\x80"},      // an encoded surrogate
    };
    for (const Case& c : cases) {
        StatusCode status = 0;
        convertAll(c.from, c.to, bytesOf(c.input), status);
        EXPECT_EQ(status, kConversionInvalid) << c.from << " to " << c.to << ": " << c.input;
    }
}

TEST(WindowsConverters, ALongResultNeedsRoom) {
    auto converter = IconvConverter::open("UTF-8", "UTF-16LE");
    ASSERT_TRUE(converter);
    // "abc" takes 6 bytes as UTF-16, so 3 bytes hold one unit and half of the next.
    std::array<std::byte, 3> small{};
    EXPECT_EQ(converter->convert(bytesOf("abc"), small).status, kConversionNoRoom);
    // Measuring needs no output buffer, and it must work on the same converter after the call that
    // ran out of room.
    const auto measured = converter->measure(bytesOf("abc"));
    EXPECT_EQ(measured.status, 0u);
    EXPECT_EQ(measured.bytes, 6u);
}

TEST(WindowsConverters, UnknownNamesHaveNoConverter) {
    EXPECT_FALSE(IconvConverter::open("NO-SUCH-CODESET", "UTF-8"));
    // A "CP" name needs a number that Windows has a code page for; the form alone is not enough.
    EXPECT_FALSE(IconvConverter::open("UTF-8", "CP99999"));
    EXPECT_TRUE(IconvConverter::open("CP437", "UTF-8"));
    EncodingRegistry registry;
    EXPECT_EQ(registry.idForCodeset("UTF-8"), kEncodingUtf8);
    EXPECT_TRUE(registry.idForCodeset("CP850"));
    EXPECT_FALSE(registry.idForCodeset("NO-SUCH-CODESET"));
}

TEST(WindowsSession, TheCodesetIsTheConsolesCodePage) {
    // GetConsoleOutputCP gives 0 when it fails, as in a process without a console; the expected
    // name then comes from the ANSI code page. Code page 850 gives "CP850", while 65001 gives
    // "UTF-8".
    UINT codePage = ::GetConsoleOutputCP();
    if (codePage == 0) codePage = ::GetACP();
    const std::string expected = codePage == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(codePage);
    EXPECT_EQ(sessionCodeset(), expected);
    EncodingRegistry registry;
    // The name made from the code page must also be one that the registry can look up.
    EXPECT_TRUE(registry.idForCodeset(sessionCodeset()));
}

TEST(WindowsSession, WithoutVariablesTheUsersLocaleDecides) {
    const auto system = systemLocaleName();
    ASSERT_TRUE(system);
    // Windows writes "ko-KR", but languageOfLocale splits at an underscore. A hyphen left in would
    // make "ko-KR" the whole language, and the answer would fall to "en".
    EXPECT_EQ(system->find('-'), std::string::npos);
    // A null value removes the variable, so that nothing set on the machine running the test hides
    // the system's locale.
    for (const wchar_t* name : {L"LC_ALL", L"LC_MESSAGES", L"LC_CTYPE", L"LANG"}) ::SetEnvironmentVariableW(name, nullptr);
    EXPECT_EQ(messageLanguage(), languageOfLocale(*system));
    EXPECT_EQ(sessionLocaleName(), system->substr(0, system->find_first_of(".@")));
    ::SetEnvironmentVariableW(L"LANG", L"ko_KR.UTF-8");
    EXPECT_EQ(messageLanguage(), "ko");
    // The territory stays and the codeset goes, whereas the message language keeps only "ko".
    EXPECT_EQ(sessionLocaleName(), "ko_KR");
}

}  // namespace
}  // namespace qxrt
