/*
 * Checks the built-in logging configuration from two sides. The first test takes the part of the
 * logging system and calls open, describe and get through the routine table, in that order; the
 * second examines the text itself. The comparison with builtInLoggingConfig at the end of the
 * first test ties the two together.
 */
#include "qxext/src/logging_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace zeljixo {
namespace {

TEST(BuiltInLoggingConfig, RoutinesHandOverTheText) {
    LoggingConfigSource source = builtInLoggingConfigSource();
    const LoggingConfigRoutines* routines = source.routines;
    ASSERT_NE(routines, nullptr);
    EXPECT_EQ(routines->end, nullptr);
    EXPECT_EQ(source.origin, nullptr);  // the other 72 bytes hold 0
    for (std::uint64_t word : source.reserved) EXPECT_EQ(word, 0u);

    EXPECT_EQ(routines->open(&source), 0u);
    std::int32_t kind = 0;
    EXPECT_EQ(routines->describe(&source, nullptr, nullptr, nullptr, nullptr, &kind), 0u);
    EXPECT_EQ(kind, 62);

    const char* text = nullptr;
    // No text has the length -1, so a get that failed to write the length would be noticed below.
    std::int64_t length = -1;
    EXPECT_EQ(routines->get(&source, &text, &length), 0x803FC064u);
    ASSERT_NE(text, nullptr);
    // The length leaves out the terminator, which is there.
    EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(text));
    EXPECT_EQ(std::string_view(text, static_cast<std::size_t>(length)), builtInLoggingConfig());
}

TEST(BuiltInLoggingConfig, IsOneLineOfAsciiWithItsPartsInOrder) {
    const std::string_view text = builtInLoggingConfig();
    // The range 0x20 to 0x7E leaves out line ends, tabs and NUL. Bytes above 0x7F fail as well,
    // whether char is signed or not.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                            [](char c) { return c >= 0x20 && c < 0x7F; }));
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\"?> <logging:configuration xmlns:logging=\"http://"));
    EXPECT_TRUE(text.ends_with("</logging:configuration>"));
    // Blanks between the elements, none inside the tags' gaps.
    EXPECT_EQ(text.find("><"), std::string_view::npos);
    // The text is joined from many literals: a blank forgotten at the end of one would give "><",
    // a blank too many gives two in a row.
    EXPECT_EQ(text.find("  "), std::string_view::npos);

    // Some parts occur twice in the text, so the list gives them twice, in text order.
    const char* parts[] = {
        "/xml/logging/1.0/\"",
        "<appender name=\"cons1\" class=\"ConsoleAppender\">",
        "<param name=\"ConversionPattern\" value=\"%m\"/>",
        "<filter class=\"LevelMatchFilter\">",
        "<param name=\"LevelToMatch\" value=\"INFO\"/>",
        "<param name=\"AcceptOnMatch\" value=\"true\"/>",
        "<filter class=\"DenyAllFilter\"/>",
        "<appender name=\"cons2\" class=\"ConsoleAppender\">",
        "<param name=\"ConversionPattern\" value=\"%6p:%m\"/>",
        "<param name=\"LevelToMatch\" value=\"INFO\"/>",
        "<param name=\"AcceptOnMatch\" value=\"false\"/>",
        "<!-- Remove metadata connection messages -->",
        "<logger name=\"Audit.Authentication\">",
        "<level value=\"Warn\"/>",
        "<appender-ref ref=\"cons1\"/>",
        "<appender-ref ref=\"cons2\"/>",
        "<root>",
        "<level value=\"INFO\"/>",
        "<appender-ref ref=\"cons1\"/>",
        "<appender-ref ref=\"cons2\"/>",
        "</root>",
    };
    std::size_t at = 0;
    for (const char* part : parts) {
        const auto found = text.find(part, at);
        ASSERT_NE(found, std::string_view::npos) << part << " missing after offset " << at;
        // Searching on from behind the match keeps one occurrence from satisfying two entries,
        // such as the two references to cons1.
        at = found + std::strlen(part);
    }
    // cons2 has one filter only: no DenyAllFilter after its LevelMatchFilter.
    const auto cons2 = text.find("cons2");
    // The first "cons2" is the appender's own name, so the search starts behind the DenyAllFilter
    // of cons1.
    EXPECT_EQ(text.find("DenyAllFilter", cons2), std::string_view::npos);
}

}  // namespace
}  // namespace zeljixo
