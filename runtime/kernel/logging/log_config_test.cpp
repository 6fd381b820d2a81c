// Reading the logging configuration's XML.
#include "runtime/kernel/logging/log_config.h"

#include <gtest/gtest.h>

#include "runtime/kernel/logging/logging_test_support.h"

namespace qxrt {
namespace {

// Clears the error first, so that a text left from an earlier parse cannot pass for this one's
// reason.
std::optional<LogConfigDocument> parse(std::string_view xml, std::string& error) {
    error.clear();
    return parseLogConfig(xml, error);
}

// The marker keeps a missing param apart from one whose value is empty.
std::string paramValue(const ConfigParams& params, std::string_view name) {
    const std::string* value = findParam(params, name);
    return value != nullptr ? *value : "<absent>";
}

TEST(LogConfig, ReadsTheBuiltInConfiguration) {
    std::string error;
    const auto document = parse(testing::kBuiltInConfiguration, error);
    // Stops here on failure, because the lines below dereference the document.
    ASSERT_TRUE(document.has_value()) << error;

    ASSERT_EQ(document->appenders.size(), 2u);
    const AppenderSpec& cons1 = document->appenders[0];
    EXPECT_EQ(cons1.name, "cons1");
    EXPECT_EQ(cons1.className, "ConsoleAppender");
    EXPECT_TRUE(cons1.hasLayout);
    // Empty means that the layout element named no class; the parser stores that as it is and puts
    // no default in its place.
    EXPECT_EQ(cons1.layoutClass, "");
    // Asked for in lower case on purpose, to show that param names ignore case.
    EXPECT_EQ(paramValue(cons1.layoutParams, "conversionpattern"), "%m");
    ASSERT_EQ(cons1.filters.size(), 2u);
    EXPECT_EQ(cons1.filters[0].className, "LevelMatchFilter");
    EXPECT_EQ(paramValue(cons1.filters[0].params, "LevelToMatch"), "INFO");
    EXPECT_EQ(paramValue(cons1.filters[0].params, "AcceptOnMatch"), "true");
    EXPECT_EQ(cons1.filters[1].className, "DenyAllFilter");
    const AppenderSpec& cons2 = document->appenders[1];
    EXPECT_EQ(paramValue(cons2.layoutParams, "ConversionPattern"), "%6p:%m");
    ASSERT_EQ(cons2.filters.size(), 1u);
    EXPECT_EQ(paramValue(cons2.filters[0].params, "AcceptOnMatch"), "false");

    // The root element is counted among the loggers, and the order is that of the document.
    ASSERT_EQ(document->loggers.size(), 2u);
    const LoggerSpec& audit = document->loggers[0];
    EXPECT_FALSE(audit.isRoot);
    EXPECT_EQ(audit.name, "Audit.Authentication");
    // The level keeps the spelling of the text, "Warn", and is not yet a number.
    EXPECT_EQ(audit.level, "Warn");
    ASSERT_EQ(audit.appenderRefs.size(), 2u);
    EXPECT_EQ(audit.appenderRefs[0].name, "cons1");
    EXPECT_EQ(audit.appenderRefs[1].name, "cons2");
    const LoggerSpec& root = document->loggers[1];
    EXPECT_TRUE(root.isRoot);
    EXPECT_EQ(root.level, "INFO");
    EXPECT_EQ(root.appenderRefs.size(), 2u);
}

// One document with the exact error it must give. The label becomes part of the test's name, so it
// has to be unique and made of letters, digits and underscores.
struct RootCase {
    const char* label;
    std::string xml;
    std::string error;  // empty: accepted
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RootCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const RootCase& c, std::ostream* out) { *out << c.label; }

class LogConfigRoot : public ::testing::TestWithParam<RootCase> {};

TEST_P(LogConfigRoot, AcceptsConfigurationInAnyPrefixAndNothingElse) {
    const RootCase& c = GetParam();
    std::string error;
    const auto document = parse(c.xml, error);
    if (c.error.empty()) {
        ASSERT_TRUE(document.has_value()) << error;
        // The accepted documents each hold a single root element, which shows that the children
        // were read too and not only the outer tag.
        EXPECT_EQ(document->loggers.size(), 1u);
    } else {
        EXPECT_FALSE(document.has_value());
        EXPECT_EQ(error, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, LogConfigRoot,
    ::testing::Values(
        RootCase{"plain", "<configuration><root/></configuration>", ""},
        RootCase{"prefixed", "<logging:configuration xmlns:logging='urn:a/xml/logging/1.0/'><root/></logging:configuration>", ""},
        RootCase{"other_prefix", "<x:configuration xmlns:x='urn:other'><root/></x:configuration>", ""},
        RootCase{"default_namespace", "<configuration xmlns='urn:a'><root/></configuration>", ""},
        RootCase{"wrong_root", "<settings><root/></settings>",
                 "the root element is \"settings\", not \"configuration\", at line 1"},
        RootCase{"unbound_prefix", "<logging:configuration><root/></logging:configuration>", "unbound prefix at line 1"},
        RootCase{"mismatched_tag", "<configuration>\n<root>\n</logger>\n</configuration>", "mismatched tag at line 3"},
        RootCase{"cut_short", "<configuration>\n<root>", "no element found at line 2"},
        RootCase{"empty", "", "no element found at line 1"},
        RootCase{"two_roots", "<configuration/><configuration/>", "junk after document element at line 1"}),
    [](const auto& info) { return std::string(info.param.label); });

// There is a case for each attribute the parser requires: name and class of an appender, name of a
// logger, value of a level, ref of an appender-ref, name of a param and class of a filter. The
// line is that of the element itself: the level stands after two line breaks inside root, so its
// message says 3.
TEST(LogConfig, ARequiredAttributeThatIsMissingIsNamedWithItsLine) {
    const struct {
        std::string xml;
        std::string error;
    } cases[] = {
        {"<configuration>\n<appender name='a'/></configuration>",
         "the element \"appender\" at line 2 has no attribute \"class\""},
        {"<configuration><appender class='ConsoleAppender'/></configuration>",
         "the element \"appender\" at line 1 has no attribute \"name\""},
        {"<configuration><logger><level value='INFO'/></logger></configuration>",
         "the element \"logger\" at line 1 has no attribute \"name\""},
        {"<configuration><root>\n\n<level/></root></configuration>", "the element \"level\" at line 3 has no attribute \"value\""},
        {"<configuration><root><appender-ref/></root></configuration>",
         "the element \"appender-ref\" at line 1 has no attribute \"ref\""},
        {"<configuration><appender name='a' class='FileAppender'><param value='x'/></appender></configuration>",
         "the element \"param\" at line 1 has no attribute \"name\""},
        {"<configuration><appender name='a' class='C'><filter/></appender></configuration>",
         "the element \"filter\" at line 1 has no attribute \"class\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.xml, error).has_value()) << c.xml;
        // Compared in full, so a change to the wording in ConfigReader has to be made here as
        // well.
        EXPECT_EQ(error, c.error);
    }
}

// Elements of other formats (an error handler, a category) are passed over
// with everything inside them, so their params do not land anywhere else.
TEST(LogConfig, SkipsElementsItDoesNotKnowWithWhatTheyHold) {
    std::string error;
    const auto document = parse(
        "<configuration>"
        "<appender name='a' class='ConsoleAppender'>"
        "<errorHandler class='x'><param name='Target' value='skipped'/></errorHandler>"
        "<param name='Target' value='kept'/>"
        "<layout class='PatternLayout'><param name='ConversionPattern' value='%m'/><extra><param name='P' value='no'/></extra></layout>"
        "</appender>"
        "<category name='old'><priority value='debug'/></category>"
        "<logger name='App'><level value='debug'/><unknown><level value='fatal'/></unknown></logger>"
        "</configuration>",
        error);
    ASSERT_TRUE(document.has_value()) << error;
    ASSERT_EQ(document->appenders.size(), 1u);
    // The count matters here. findParam takes the last match, and "kept" comes after "skipped", so
    // the value alone would look right even if both params had been stored.
    ASSERT_EQ(document->appenders[0].params.size(), 1u);
    EXPECT_EQ(paramValue(document->appenders[0].params, "Target"), "kept");
    // The param inside the unknown element of the layout must not be added to the layout's own.
    EXPECT_EQ(document->appenders[0].layoutParams.size(), 1u);
    // The category element makes no logger, although it has a name and a priority.
    ASSERT_EQ(document->loggers.size(), 1u);
    // The nested level comes later and would overwrite "debug" with "fatal" if the unknown element
    // were not skipped.
    EXPECT_EQ(document->loggers[0].level, "debug");
}

// Different spellings of a name give the same number. A longer word, an empty name and a digit
// give no level at all, so a number cannot be written in place of a name.
TEST(LogConfig, LevelNamesIgnoreCase) {
    const struct {
        const char* name;
        std::optional<std::int32_t> level;
    } cases[] = {{"TRACE", 2}, {"debug", 3}, {"INFO", 4}, {"Info", 4}, {"Warn", 5}, {"WARN", 5},
                 {"error", 6}, {"Fatal", 7}, {"WARNING", std::nullopt}, {"", std::nullopt}, {"5", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(levelFromName(c.name), c.level) << c.name;
}

}  // namespace
}  // namespace qxrt
