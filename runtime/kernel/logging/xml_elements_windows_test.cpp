// The logging configuration read through the system's XML reader.
#include <gtest/gtest.h>

#include "runtime/kernel/logging/log_config.h"
#include "runtime/kernel/logging/xml_elements.h"

namespace qxrt {
namespace {

// The root and its namespace carry a prefix while the inner elements have none, so this passes
// only if elements are matched by local name.
TEST(WindowsXml, AConfigurationInAnyPrefixReadsAsOnEverySystem) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<log:configuration xmlns:log=\"urn:example\">\n"
        "  <appender name=\"cons\" class=\"ConsoleAppender\">\n"
        "    <layout class=\"PatternLayout\"><param name=\"ConversionPattern\" value=\"%6p:%m &amp; more\"/></layout>\n"
        "    <filter class=\"DenyAllFilter\"/>\n"
        "  </appender>\n"
        "  <unknown><appender name=\"ignored\" class=\"x\"/></unknown>\n"
        "  <root><level value=\"Warn\"/><appender-ref ref=\"cons\"/></root>\n"
        "</log:configuration>\n";
    std::string error;
    const auto document = parseLogConfig(xml, error);
    ASSERT_TRUE(document) << error;
    // The appender inside the unknown element must not be counted: an element that is not
    // recognized takes its whole content with it.
    ASSERT_EQ(document->appenders.size(), 1u);
    const AppenderSpec& appender = document->appenders[0];
    EXPECT_EQ(appender.name, "cons");
    // Lines count from 1 and include the XML declaration: declaration 1, root element 2, appender
    // 3.
    EXPECT_EQ(appender.line, 3);
    ASSERT_EQ(appender.layoutParams.size(), 1u);
    // The value arrives with its entity resolved, "&amp;" as a plain "&", while the conversion
    // "%6p" stays untouched.
    EXPECT_EQ(appender.layoutParams[0].value, "%6p:%m & more");
    ASSERT_EQ(appender.filters.size(), 1u);
    EXPECT_EQ(appender.filters[0].className, "DenyAllFilter");
    ASSERT_EQ(document->loggers.size(), 1u);
    // The root element is stored in the same list as the loggers and told apart by its flag.
    EXPECT_TRUE(document->loggers[0].isRoot);
    EXPECT_EQ(document->loggers[0].level, "Warn");
    ASSERT_EQ(document->loggers[0].appenderRefs.size(), 1u);
    EXPECT_EQ(document->loggers[0].appenderRefs[0].name, "cons");
}

// The first, second and last text fail in the XML reader. The other two are well-formed and fail
// on the configuration's own rules, so both kinds of refusal have to come back through the same
// error string.
TEST(WindowsXml, BrokenTextsAreRefusedWithTheirLine) {
    struct Case {
        const char* xml;
        const char* reasonHolds;
    };
    // Only a fragment of each reason is compared, because the reader's own message also carries a
    // result code. The DOCTYPE case relies on the reader prohibiting DTDs: the text is refused
    // even though its entity is never used.
    for (const Case& c : {Case{"<configuration>\n<root>\n</configuration>", "at line"},
                          Case{"", "no element found"},
                          Case{"<other/>", "not \"configuration\""},
                          Case{"<configuration><appender class=\"x\"/></configuration>", "has no attribute \"name\""},
                          Case{"<!DOCTYPE configuration [<!ENTITY a \"aaaa\">]><configuration/>", "at line"}}) {
        std::string error;
        EXPECT_FALSE(parseLogConfig(c.xml, error)) << c.xml;
        EXPECT_NE(error.find(c.reasonHolds), std::string::npos) << c.xml << ": " << error;
    }
}

}  // namespace
}  // namespace qxrt
