// The kernel's lookup over the real catalog libraries of the runnable tree:
// a translated text with positional conversions read by the English
// argument list, a gap in a translated catalog, a language with only a
// header. Skipped when the tree has no catalogs.
#include <unistd.h>

#include "runtime/kernel/test_support.h"

namespace {

using qxtest::BootedKernel;
using qxtest::ScopedEnv;
using qxtest::widened;

const std::string kExt = ZELJIXO_EXT_DIR;

class RealCatalogs : public ::testing::Test {
protected:
    ScopedEnv path{"QXPATH", kExt};
    ScopedEnv all{"LC_ALL", std::nullopt};
    ScopedEnv messages{"LC_MESSAGES", std::nullopt};
    ScopedEnv ctype{"LC_CTYPE", std::nullopt};

    void SetUp() override {
        for (const char* library : {"lexaen", "lexazh", "lexako", "lexben", "lexbfr"}) {
            if (::access((kExt + "/" + library + ".so").c_str(), R_OK) != 0) {
                GTEST_SKIP() << library << ".so is not in " << kExt;
            }
        }
    }

    // The message's text in UTF-8, through the task context, with the given arguments.
    template <typename... Args>
    static std::string text(std::int64_t code, Args... args) {
        BootedKernel kernel;
        char16_t buffer[512];
        std::int64_t length = 0;
        const StatusCode status =
            qxtest::getMessageText(kernel->taskContext, code, buffer, 512, &length, args...);
        EXPECT_EQ(status, 0u) << std::hex << code;
        return qxtest::narrow({buffer, static_cast<std::size_t>(length)});
    }
};

TEST_F(RealCatalogs, SimplifiedChineseTakesItsArgumentsByPosition) {
    ScopedEnv lang("LANG", "zh_CN.UTF-8");
    // 91/59: "Grid job "%*s" not found in directory "%*s"." -- job first, then
    // the directory; the Chinese text names the directory first.
    const std::string job = "job42";
    const std::string directory = "/grid/work/me";
    const std::string line = text(widened(qx::gridMessage(59)), std::int64_t{5}, u"job42", std::int64_t{13},
                                  u"/grid/work/me");
    const auto atDirectory = line.find(directory);
    const auto atJob = line.find(job);
    ASSERT_NE(atDirectory, std::string::npos) << line;
    ASSERT_NE(atJob, std::string::npos) << line;
    EXPECT_LT(atDirectory, atJob) << line;

    // 91/8: server, then search string in English; the search string first in Chinese.
    const std::string server = text(widened(qx::gridMessage(8)), u"AppSrv", u"search-key");
    ASSERT_NE(server.find("search-key"), std::string::npos) << server;
    EXPECT_LT(server.find("search-key"), server.find("AppSrv")) << server;
}

TEST_F(RealCatalogs, AGapInTheTranslationShowsTheEnglishText) {
    // 91/5 copies "%*s" to "%*s"; lexako lacks it but holds 91/4.
    const auto copyLine = [] {
        return text(widened(qx::gridMessage(5)), std::int64_t{3}, u"src", std::int64_t{3}, u"dst");
    };
    std::string english;
    std::string englishFour;
    {
        ScopedEnv lang("LANG", "en_US.UTF-8");
        english = copyLine();
        englishFour = text(widened(qx::gridMessage(4)), 0x1234);
    }
    ScopedEnv lang("LANG", "ko_KR.UTF-8");
    EXPECT_EQ(copyLine(), english);
    EXPECT_NE(english.find("\"src\""), std::string::npos) << english;
    EXPECT_NE(text(widened(qx::gridMessage(4)), 0x1234), englishFour) << "91/4 is translated";
}

// Every language the locale variable can name, with territory forms: the
// library that answers (its header names its language and group), a number
// it holds (not the English text) and one it lacks (the English text).
TEST_F(RealCatalogs, EachLanguagePicksItsLibraryAndFallsBackToEnglish) {
    for (const char* library : {"lexait", "lexaes", "lexaja", "lexazt", "lexbit", "lexbes", "lexbja",
                                "lexbko", "lexbzh", "lexbzt"}) {
        if (::access((kExt + "/" + library + ".so").c_str(), R_OK) != 0) {
            GTEST_SKIP() << library << ".so is not in " << kExt;
        }
    }
    struct Row {
        const char* lang;
        std::uint32_t group;     // 91 or 92
        const char* language;    // what the header of that group's library names
        std::uint32_t held;      // a number the library holds, 0 for none
        std::uint32_t lacking;   // a number it lacks, 0 for none
    };
    const Row rows[] = {
        {"it_IT.UTF-8", 92, "it", 8, 25},  {"it_CH", 91, "it", 6, 90},
        {"es_ES.UTF-8", 91, "es", 6, 58},  {"es_MX.UTF-8", 92, "es", 8, 26},
        {"ja_JP.UTF-8", 91, "ja", 6, 90},  {"ja_JP.UTF-8", 92, "ja", 8, 84},
        {"ko_KR.UTF-8", 91, "ko", 6, 92},  {"ko_KR.UTF-8", 92, "ko", 8, 102},
        {"zh_CN.UTF-8", 91, "zh", 6, 90},  {"zh_SG.UTF-8", 92, "zh", 8, 130},
        {"zh_TW.UTF-8", 92, "zt", 8, 26},  {"zh_HK.UTF-8", 91, "zt", 6, 0},
        {"fr_FR.UTF-8", 92, "fr", 0, 8},   {"fr_FR.UTF-8", 91, "en", 0, 6},  // no lexafr
        {"de_DE.UTF-8", 92, "en", 0, 8},
    };
    const auto code = [](const Row& row, std::uint32_t number) {
        return widened(row.group == 91 ? qx::gridMessage(number) : qx::frontMessage(number));
    };
    const auto english = [](std::int64_t wanted) {
        ScopedEnv lang("LANG", "en_US.UTF-8");
        return text(wanted);
    };
    for (const Row& row : rows) {
        const std::string englishHeld = row.held ? english(code(row, row.held)) : "";
        const std::string englishLacking = row.lacking ? english(code(row, row.lacking)) : "";
        ScopedEnv lang("LANG", row.lang);
        const std::string header = std::string(", lang: ") + row.language +
                                   ", group#:    " + std::to_string(row.group) + ",";
        EXPECT_NE(text(code(row, 0)).find(header), std::string::npos) << row.lang << " " << row.group;
        if (row.held) {
            EXPECT_NE(text(code(row, row.held)), englishHeld) << row.lang << " " << row.group << "/" << row.held;
        }
        if (row.lacking) {
            EXPECT_EQ(text(code(row, row.lacking)), englishLacking)
                << row.lang << " " << row.group << "/" << row.lacking;
        }
    }
}

// Japanese in an ASCII session would be question marks only.
TEST_F(RealCatalogs, ALanguageTheSessionEncodingCannotShowGivesEnglish) {
    std::string english;
    {
        ScopedEnv lang("LANG", "en_US.UTF-8");
        english = text(widened(qx::frontMessage(27)));
    }
    struct Row {
        const char* lcCtype;
        const char* lang;
        const char* lcMessages;
        bool english;
    };
    const Row rows[] = {
        {"C", "ja_JP.UTF-8", nullptr, true},
        {nullptr, "C", "ja_JP.UTF-8", true},
        {"POSIX", "ko_KR.UTF-8", nullptr, true},
        {nullptr, "ja_JP.UTF-8", nullptr, false},
        {"C.UTF-8", "zh_CN.UTF-8", nullptr, false},
    };
    for (const Row& row : rows) {
        ScopedEnv ctype("LC_CTYPE", row.lcCtype ? std::optional<std::string>(row.lcCtype) : std::nullopt);
        ScopedEnv lang("LANG", row.lang);
        ScopedEnv messages("LC_MESSAGES", row.lcMessages ? std::optional<std::string>(row.lcMessages) : std::nullopt);
        const std::string shown = text(widened(qx::frontMessage(27)));
        if (row.english) {
            EXPECT_EQ(shown, english) << row.lang;
        } else {
            EXPECT_NE(shown, english) << row.lang;
            EXPECT_EQ(shown.find('?'), std::string::npos) << row.lang;
        }
    }
}

TEST_F(RealCatalogs, FrenchHasOnlyItsHeaderAndShowsEnglish) {
    std::string english;
    {
        ScopedEnv lang("LANG", "en_US.UTF-8");
        english = text(widened(qx::frontMessage(26)));
    }
    ScopedEnv lang("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(text(widened(qx::frontMessage(26))), english);
    EXPECT_EQ(text(widened(qx::frontMessage(0))), "name: zelmjixo, lang: fr, group#:    92, Msg Cnt: 133");
}

}  // namespace
