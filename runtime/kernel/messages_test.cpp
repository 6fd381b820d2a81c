// Message texts: the kernel's own codes, unknown codes, the task context's
// getMessageText and recordStatus, formatMessage and formatString, and the
// catalog lookup with its language choice and English fallback.
#include <algorithm>

#include "runtime/kernel/locale/message_language.h"
#include "runtime/kernel/test_support.h"

namespace {

using qxtest::BootedKernel;
using qxtest::ScopedEnv;
using qxtest::widened;

// Asks the task context for a text, always with the arguments 7 and "zeljixo", so it suits codes
// whose texts read a number and then a string, or no arguments. The buffer holds at least one unit
// even for a capacity of 0, which keeps its pointer usable, while the call still gets the capacity
// as given.
std::string contextText(QxKernel* kernel, std::int64_t code, StatusCode* status, std::int64_t capacity = 256) {
    std::vector<char16_t> buffer(static_cast<std::size_t>(std::max<std::int64_t>(capacity, 1)), u'#');
    // No real length is negative, so a value still at -1 afterwards shows that the call did not
    // set it.
    std::int64_t length = -1;
    *status = qxtest::getMessageText(kernel->taskContext, code, buffer.data(), capacity, &length, 7u, u"zeljixo");
    if (length < 0) return "<no length>";
    return qxtest::narrow({buffer.data(), static_cast<std::size_t>(length)});
}

TEST(KernelMessages, OwnCodesHaveEnglishTexts) {
    BootedKernel kernel;
    struct Case {
        StatusCode code;
        const char* text;
    };
    // Each call passes the arguments 7 and "zeljixo"; texts without
    // conversions leave them unread.
    const Case cases[] = {
        {qx::kOutOfMemory, "Out of memory."},
        {qx::kMissingObject, "A required object or argument is missing."},
        {qx::kMessageAbsent, "The message is not present in the catalog."},
        {qx::kArgvSetLine, "Set 7: zeljixo"},
        {qx::kArgvOptionLine, "  Option 7: zeljixo"},
        {qx::kArgvValueLine, "    Value 7: zeljixo"},
    };
    for (const Case& c : cases) {
        // Starts at a failing value, so the check for 0 also proves that the call delivered a
        // status.
        StatusCode status = 1;
        EXPECT_EQ(contextText(kernel.get(), widened(c.code), &status), c.text) << std::hex << c.code;
        EXPECT_EQ(status, 0u) << std::hex << c.code;
    }
    StatusCode status = 1;
    // Only the presence of a text is checked here, so its wording may change without breaking this
    // test.
    EXPECT_NE(contextText(kernel.get(), widened(qx::kCradleRunEnded), &status), "");
    EXPECT_EQ(status, 0u);
}

TEST(KernelMessages, UnrecognizedOptionTakesTheOptionName) {
    BootedKernel kernel;
    char16_t buffer[128];
    std::int64_t length = 0;
    ASSERT_EQ(qxtest::getMessageText(kernel->taskContext, widened(qx::kUnknownOption), buffer, 128, &length,
                                     u"GRIDWROK"),
              0u);
    EXPECT_EQ(qxtest::narrow({buffer, static_cast<std::size_t>(length)}), "Unrecognized option: GRIDWROK");
}

// An unknown code yields both a nonzero status and a readable line, so a caller that ignores the
// status still has something to show.
TEST(KernelMessages, AnUnknownCodeIsNamedInHexadecimal) {
    BootedKernel kernel;
    for (const StatusCode code : {0x82FFEFFFu, 0x803FCFFFu, 0x12345678u}) {
        StatusCode status = 0;
        char expected[64];
        // The code is padded to eight uppercase digits, the form the kernel's line must match
        // exactly.
        std::snprintf(expected, sizeof expected, "Message 0x%08X has no text.", code);
        EXPECT_EQ(contextText(kernel.get(), widened(code), &status), expected);
        EXPECT_NE(status, 0u);
    }
}

TEST(KernelMessages, ContextTextThatDoesNotFitIsCut) {
    BootedKernel kernel;
    char16_t buffer[16];
    // The filler makes a write past the given capacity visible.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    std::int64_t length = -1;
    // The capacity counts the terminating NUL: of 5 units, 4 hold "Out " and the fifth the NUL, so
    // the length is 4. The cut is not an error, the status stays 0.
    EXPECT_EQ(qxtest::getMessageText(kernel->taskContext, widened(qx::kOutOfMemory), buffer, 5, &length), 0u);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::u16string(buffer), u"Out ");
    EXPECT_EQ(buffer[5], u'#') << "written beyond the capacity";

    // Exactly the room of the text and its NUL fits.
    EXPECT_EQ(qxtest::getMessageText(kernel->taskContext, widened(qx::kOutOfMemory), buffer, 15, &length), 0u);
    EXPECT_EQ(length, 14);
}

TEST(KernelMessages, FormatMessageAndFormatString) {
    BootedKernel kernel;
    char16_t buffer[64];
    std::int64_t length = 0;
    EXPECT_EQ(qxtest::formatMessage(kernel.get(), widened(qx::kArgvValueLine), buffer, 64, &length, 2u, u"********"),
              0u);
    EXPECT_EQ(qxtest::narrow({buffer, static_cast<std::size_t>(length)}), "    Value 2: ********");
    // As with the task context, the line naming the code is written although the call fails.
    EXPECT_NE(qxtest::formatMessage(kernel.get(), widened(0x82FFEFFFu), buffer, 64, &length), 0u);
    EXPECT_EQ(qxtest::narrow({buffer, static_cast<std::size_t>(length)}), "Message 0x82FFEFFF has no text.");

    // The star takes a length from the arguments and limits the string to it, unlike printf, where
    // it would be a minimum width: 3 and "abcdef" give "abc".
    const char16_t format[] = u"%*s and %d";
    // The 10 is the length of the format in units. The count for the star is passed as a 64-bit
    // integer, the number for %d as a plain int.
    EXPECT_EQ(qxtest::formatString(kernel.get(), format, 10, buffer, 64, &length, std::int64_t{3}, u"abcdef", 42), 0u);
    EXPECT_EQ(qxtest::narrow({buffer, static_cast<std::size_t>(length)}), "abc and 42");
    // The result needs 10 units and a NUL. With room for 4 this call reports a failure, where
    // getMessageText cuts the text and returns 0.
    EXPECT_NE(qxtest::formatString(kernel.get(), format, 10, buffer, 4, &length, std::int64_t{3}, u"abcdef", 42), 0u);
}

TEST(KernelMessages, RecordedStatusesKeepTheirTextsUntilTaken) {
    BootedKernel kernel;
    QxContext* context = kernel->taskContext;
    EXPECT_EQ(qxtest::recordStatus(context, 4, widened(qx::kOutOfMemory)), 0u);
    EXPECT_EQ(qxtest::recordStatus(context, 3, widened(qx::kUnknownOption), u"bogus"), 0u);
    // Recording a code without a text succeeds too; the line that names the code takes the place
    // of its text.
    EXPECT_EQ(qxtest::recordStatus(context, 4, widened(0x82FFEFFEu)), 0u);

    // The statuses come back in the order they were recorded, not sorted by severity: 4, 3, 4.
    const auto recorded = qxrt::takeRecordedStatuses(context);
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].severity, 4);
    EXPECT_EQ(recorded[0].status, widened(qx::kOutOfMemory));
    EXPECT_EQ(qxtest::textOf(recorded[0]), "Out of memory.");
    EXPECT_EQ(recorded[1].severity, 3);
    EXPECT_EQ(qxtest::textOf(recorded[1]), "Unrecognized option: bogus");
    EXPECT_EQ(qxtest::textOf(recorded[2]), "Message 0x82FFEFFE has no text.");
    EXPECT_TRUE(qxrt::takeRecordedStatuses(context).empty()) << "taking empties the context";

    // A context that is not tied to a kernel, or no context at all, gives an empty list instead of
    // failing.
    QxContext foreign{sizeof(QxContext), nullptr, nullptr};
    EXPECT_TRUE(qxrt::takeRecordedStatuses(&foreign).empty());
    EXPECT_TRUE(qxrt::takeRecordedStatuses(nullptr).empty());
}

TEST(MessageLanguage, FromTheLocaleName) {
    struct Case {
        const char* locale;
        const char* language;
    };
    // The part before "_", "." or "@" must match as a whole, so "itx_IT" does not count as "it".
    // The territory matters for zh alone: TW and HK give "zt", while CN, SG and a bare "zh" give
    // "zh". Languages outside the set, such as de, end at "en".
    const Case cases[] = {
        {"it_IT.UTF-8", "it"}, {"es_ES", "es"},          {"ja_JP.eucJP", "ja"},  {"ko_KR.UTF-8", "ko"},
        {"fr_CA.UTF-8", "fr"}, {"zh_CN.GB18030", "zh"}, {"zh_SG", "zh"},        {"zh", "zh"},
        {"zh_TW.Big5", "zt"},  {"zh_HK.UTF-8", "zt"},   {"de_DE.UTF-8", "en"},  {"C", "en"},
        {"POSIX", "en"},       {"C.UTF-8", "en"},       {"en_US", "en"},        {"it@euro", "it"},
        {"", "en"},            {"itx_IT", "en"},
    };
    for (const Case& c : cases) EXPECT_EQ(qxrt::languageOfLocale(c.locale), c.language) << c.locale;
}

// The order is LC_ALL, LC_MESSAGES, LANG. LC_ALL is set but empty here and must be passed over
// like an unset variable, which leaves the choice to LC_MESSAGES.
TEST(MessageLanguage, FirstNonEmptyVariableDecides) {
    ScopedEnv all("LC_ALL", "");
    ScopedEnv messages("LC_MESSAGES", "ko_KR.UTF-8");
    ScopedEnv lang("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(qxrt::messageLanguage(), "ko");
    {
        // Holds for this block only. The "ja" expected further down depends on LC_ALL being empty
        // again by then.
        ScopedEnv all2("LC_ALL", "zh_TW.UTF-8");
        EXPECT_EQ(qxrt::messageLanguage(), "zt");
    }
    ScopedEnv messages2("LC_MESSAGES", std::nullopt);
    EXPECT_EQ(qxrt::messageLanguage(), "ja");
    ScopedEnv lang2("LANG", std::nullopt);
    EXPECT_EQ(qxrt::messageLanguage(), "en");
}

// The catalog lookup over the fake catalog libraries of the test tree:
// lexaen and lexben (English, with signatures), lexait (Italian, positional
// and with gaps), lexaes (broken: refused). No lexbit, no lexafr.
class CatalogLookup : public ::testing::Test {
protected:
    // The fixture's variables are set before a test body runs. With LC_ALL and LC_MESSAGES out of
    // the way, the LANG of each test decides the language; the tests set it before they boot their
    // kernel, so it is in place whenever the kernel reads it.
    ScopedEnv path{"QXPATH", QXMK_TEST_LIBRARY_DIR};
    ScopedEnv all{"LC_ALL", std::nullopt};
    ScopedEnv messages{"LC_MESSAGES", std::nullopt};

    // Passes two strings whatever the code is. A message that reads a number or a counted string
    // needs a call of its own with matching arguments, as some tests below make.
    static std::string text(QxKernel* kernel, std::int64_t code, StatusCode* status) {
        char16_t buffer[128];
        std::int64_t length = 0;
        *status = qxtest::getMessageText(kernel->taskContext, code, buffer, 128, &length, u"/work/user", u"job7");
        return qxtest::narrow({buffer, static_cast<std::size_t>(length)});
    }
    // For lookups that must succeed: a nonzero status fails the test and prints the line that came
    // back.
    static std::string text(QxKernel* kernel, std::int64_t code) {
        StatusCode status = 0;
        std::string line = text(kernel, code, &status);
        EXPECT_EQ(status, 0u) << line;
        return line;
    }
};

TEST_F(CatalogLookup, EnglishTextsFormattedWithTheirArguments) {
    ScopedEnv lang("LANG", "en_US.UTF-8");
    BootedKernel kernel;
    EXPECT_EQ(text(kernel.get(), widened(qx::gridMessage(8))), "Directory /work/user holds job job7.");
    EXPECT_EQ(text(kernel.get(), widened(qx::frontMessage(26))), "Usage: zeljixo [options]");
    // Number 0 is looked up like any other message, and the run of spaces in its text is kept.
    EXPECT_EQ(text(kernel.get(), widened(qx::frontMessage(0))), "name: zelmjixo, lang: en, group#:    92, Msg Cnt: 133");
}

TEST_F(CatalogLookup, TranslatedTextTakesTheEnglishArgumentList) {
    ScopedEnv lang("LANG", "it_IT.UTF-8");
    BootedKernel kernel;
    // "%2$s ... %1$s" read with the English signature "ss".
    EXPECT_EQ(text(kernel.get(), widened(qx::gridMessage(8))), "Il lavoro job7 sta nella cartella /work/user.");
    // A counted string: the English signature "fs" reads a length, then the text.
    char16_t buffer[64];
    // Called directly because the argument list differs: the count 3 comes first, then "abcdef",
    // of which "abc" is shown.
    std::int64_t length = 0;
    ASSERT_EQ(qxtest::getMessageText(kernel->taskContext, widened(qx::gridMessage(31)), buffer, 64, &length,
                                     std::int64_t{3}, u"abcdef"),
              0u);
    EXPECT_EQ(qxtest::narrow({buffer, static_cast<std::size_t>(length)}), "Qui abc contato.");
}

TEST_F(CatalogLookup, ANumberTheLanguageLacksComesFromEnglish) {
    ScopedEnv lang("LANG", "it_IT.UTF-8");
    BootedKernel kernel;
    char16_t buffer[64];
    std::int64_t length = 0;
    // The fallback works per message, not per library: the Italian catalog is loaded, yet this
    // number comes from the English one, with status 0.
    ASSERT_EQ(qxtest::getMessageText(kernel->taskContext, widened(qx::gridMessage(30)), buffer, 64, &length, 5), 0u);
    EXPECT_EQ(qxtest::narrow({buffer, static_cast<std::size_t>(length)}), "Only in English: 5.");
    // Group 92 has no Italian library here at all.
    EXPECT_EQ(text(kernel.get(), widened(qx::frontMessage(26))), "Usage: zeljixo [options]");
    // Only the translation has it: no English signature, its own conversions.
    EXPECT_EQ(text(kernel.get(), widened(qx::gridMessage(40))), "Solo in italiano.");
}

TEST_F(CatalogLookup, LanguageWithoutLibrariesShowsEnglish) {
    ScopedEnv lang("LANG", "fr_FR.UTF-8");
    BootedKernel kernel;
    // The caller is not told about the fallback: the text(kernel, code) overload also checks that
    // the status is 0.
    EXPECT_EQ(text(kernel.get(), widened(qx::gridMessage(8))), "Directory /work/user holds job job7.");
}

TEST_F(CatalogLookup, ARefusedCatalogFallsBackToEnglish) {
    ScopedEnv lang("LANG", "es_ES.UTF-8");
    BootedKernel kernel;
    // A library that is present but refused ends like a missing one, with the English text and
    // status 0.
    EXPECT_EQ(text(kernel.get(), widened(qx::gridMessage(8))), "Directory /work/user holds job job7.");
}

TEST_F(CatalogLookup, ANumberNoCatalogHoldsIsNamed) {
    ScopedEnv lang("LANG", "it_IT.UTF-8");
    BootedKernel kernel;
    StatusCode status = 0;
    // The code has the form of a catalog code, but neither the Italian nor the English catalog
    // holds it, so the search ends at the line that names it.
    EXPECT_EQ(text(kernel.get(), widened(0x82FFD8FFu), &status), "Message 0x82FFD8FF has no text.");
    EXPECT_NE(status, 0u);
    // 134 is 0x86, the last two digits of the code in the expected line.
    EXPECT_EQ(text(kernel.get(), widened(qx::frontMessage(134)), &status), "Message 0x82FFE086 has no text.");
    EXPECT_NE(status, 0u);
}

TEST_F(CatalogLookup, WithoutCatalogLibrariesEveryCatalogCodeIsNamed) {
    ScopedEnv lang("LANG", "en_US.UTF-8");
    // Replaces the fixture's library path, so even the English catalogs are out of reach and a
    // number found in the tests above is named instead: gridMessage(8) appears as 0x82FFD808.
    ScopedEnv nowhere("QXPATH", "/nonexistent");
    BootedKernel kernel;
    StatusCode status = 0;
    EXPECT_EQ(text(kernel.get(), widened(qx::gridMessage(8)), &status), "Message 0x82FFD808 has no text.");
    EXPECT_NE(status, 0u);
}

}  // namespace
