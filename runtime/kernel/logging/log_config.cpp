// Reads the logging configuration's XML text (its elements come from the
// system's XML reader, xml_elements_*.cpp).
#include "runtime/kernel/logging/log_config.h"

#include <array>
#include <utility>

#include "runtime/kernel/logging/xml_elements.h"

namespace qxrt {

namespace {

// Names are compared exactly, case included. An attribute that is present but empty gives an empty
// string, not nullopt.
std::optional<std::string> attribute(const XmlAttributes& attributes, std::string_view wanted) {
    for (const XmlAttribute& attribute : attributes) {
        if (attribute.name == wanted) return attribute.value;
    }
    return std::nullopt;
}

// Builds the document while the XML reader reports elements. The stack of scopes holds one entry
// for each open element, and the top entry decides what a child may be. A reader object serves for
// one document, since read moves the result out and resets nothing.
class ConfigReader : public XmlElementHandler {
public:
    std::optional<LogConfigDocument> read(std::string_view xml, std::string& error);

    // Returns false once an error is recorded, which tells the XML reader that the rest is not
    // wanted.
    bool startElement(std::string_view name, const XmlAttributes& attributes, long line) override;
    void endElement() override { scopes_.pop_back(); }

private:
    // Where an element stands, which decides what its children mean.
    enum class Scope { Configuration, Appender, Layout, Filter, Logger, Leaf, Skipped };

    // Each enter function stores what the element says and returns the scope that its children
    // will stand in.
    Scope enter(std::string_view element, const XmlAttributes& attributes);
    Scope enterConfiguration(std::string_view element, const XmlAttributes& attributes);
    Scope enterAppender(std::string_view element, const XmlAttributes& attributes);
    Scope enterLogger(std::string_view element, const XmlAttributes& attributes);
    std::optional<std::string> required(const XmlAttributes& attributes, std::string_view element,
                                        std::string_view name);
    bool addParam(ConfigParams& params, const XmlAttributes& attributes);
    void fail(std::string reason);
    long line() const { return line_; }

    long line_ = 0;
    // Pushed by startElement and popped by endElement, also for skipped elements; otherwise a
    // later element would be read under the wrong parent.
    std::vector<Scope> scopes_;
    LogConfigDocument document_;
    // The first failure found in the elements; empty as long as there is none.
    std::string error_;
};

std::optional<LogConfigDocument> ConfigReader::read(std::string_view xml, std::string& error) {
    const auto reason = readXmlElements(xml, *this);
    if (reason || !error_.empty()) {
        // The handler's own reason goes first, because it names the element at fault. The reader's
        // reason is used only when error_ is empty, and the test above then guarantees that there
        // is one.
        error = !error_.empty() ? error_ : *reason;
        return std::nullopt;
    }
    return std::move(document_);
}

bool ConfigReader::startElement(std::string_view name, const XmlAttributes& attributes, long line) {
    // Set before enter runs, since the specs and the error messages take their line from it.
    line_ = line;
    scopes_.push_back(enter(name, attributes));
    return error_.empty();
}

ConfigReader::Scope ConfigReader::enter(std::string_view element, const XmlAttributes& attributes) {
    // No open element means that this is the root. A wrong name records an error, which makes read
    // refuse the document whatever scope is returned.
    if (scopes_.empty()) {
        if (element != "configuration")
            fail("the root element is \"" + std::string(element) + "\", not \"configuration\", at line " +
                 std::to_string(line()));
        return Scope::Configuration;
    }
    switch (scopes_.back()) {
        case Scope::Configuration: return enterConfiguration(element, attributes);
        case Scope::Appender: return enterAppender(element, attributes);
        case Scope::Layout:
            // The back() calls here and below are valid because a layout or filter scope is
            // entered only inside an appender that has already been added. No other appender can
            // be added before that one closes.
            if (element == "param" && addParam(document_.appenders.back().layoutParams, attributes)) return Scope::Leaf;
            return Scope::Skipped;
        case Scope::Filter:
            if (element == "param" && addParam(document_.appenders.back().filters.back().params, attributes))
                return Scope::Leaf;
            return Scope::Skipped;
        case Scope::Logger: return enterLogger(element, attributes);
        case Scope::Leaf:
        // Skipping is inherited, so nothing below an unknown element reaches the document, however
        // deep it lies. A leaf takes no children either.
        case Scope::Skipped: return Scope::Skipped;
    }
    return Scope::Skipped;
}

ConfigReader::Scope ConfigReader::enterConfiguration(std::string_view element, const XmlAttributes& attributes) {
    if (element == "appender") {
        auto name = required(attributes, element, "name");
        auto className = required(attributes, element, "class");
        // Both attributes are asked for before this test. If both are missing, the message is
        // about "name", since fail keeps the first reason.
        if (!name || !className) return Scope::Skipped;
        document_.appenders.push_back({.name = std::move(*name), .className = std::move(*className), .line = line()});
        return Scope::Appender;
    }
    if (element == "logger") {
        auto name = required(attributes, element, "name");
        if (!name) return Scope::Skipped;
        document_.loggers.push_back({.name = std::move(*name), .line = line()});
        return Scope::Logger;
    }
    if (element == "root") {
        // The root logger has no name attribute to require. Its name stays empty and isRoot tells
        // it apart.
        document_.loggers.push_back({.isRoot = true, .line = line()});
        return Scope::Logger;
    }
    return Scope::Skipped;
}

ConfigReader::Scope ConfigReader::enterAppender(std::string_view element, const XmlAttributes& attributes) {
    AppenderSpec& appender = document_.appenders.back();
    if (element == "param") return addParam(appender.params, attributes) ? Scope::Leaf : Scope::Skipped;
    if (element == "layout") {
        appender.hasLayout = true;
        appender.layoutClass = attribute(attributes, "class").value_or("");
        // A second layout in the same appender replaces the first, so the first one's params must
        // not stay behind. Params of the appender itself are kept apart and are not touched.
        appender.layoutParams.clear();
        return Scope::Layout;
    }
    if (element == "filter") {
        auto className = required(attributes, element, "class");
        if (!className) return Scope::Skipped;
        appender.filters.push_back({std::move(*className), {}, line()});
        return Scope::Filter;
    }
    return Scope::Skipped;
}

ConfigReader::Scope ConfigReader::enterLogger(std::string_view element, const XmlAttributes& attributes) {
    LoggerSpec& logger = document_.loggers.back();
    if (element == "level") {
        auto value = required(attributes, element, "value");
        if (!value) return Scope::Skipped;
        // A later level element in the same logger overwrites this one, and levelLine moves with
        // it. The text is stored as written; levelFromName is not called here.
        logger.level = std::move(*value);
        logger.levelLine = line();
        return Scope::Leaf;
    }
    if (element == "appender-ref") {
        auto ref = required(attributes, element, "ref");
        if (!ref) return Scope::Skipped;
        logger.appenderRefs.push_back({std::move(*ref), line()});
        return Scope::Leaf;
    }
    return Scope::Skipped;
}

// Gives the attribute's value, or records a failure that names the element, its line and the
// attribute. Only absence fails: name='' passes as an empty string.
std::optional<std::string> ConfigReader::required(const XmlAttributes& attributes, std::string_view element,
                                                  std::string_view name) {
    auto value = attribute(attributes, name);
    if (!value)
        fail("the element \"" + std::string(element) + "\" at line " + std::to_string(line()) +
             " has no attribute \"" + std::string(name) + "\"");
    return value;
}

bool ConfigReader::addParam(ConfigParams& params, const XmlAttributes& attributes) {
    auto name = required(attributes, "param", "name");
    if (!name) return false;
    // A param without a value is stored with an empty one, while a param without a name makes the
    // document fail. Duplicates are all stored, and findParam chooses between them.
    params.push_back({std::move(*name), attribute(attributes, "value").value_or("")});
    return true;
}

void ConfigReader::fail(std::string reason) {
    // Later failures are dropped, so the message is about the first fault in document order.
    if (error_.empty()) error_ = std::move(reason);
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Folds only A to Z and leaves other bytes as they are, so the result does not depend on the C
    // locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Returns a pointer into params, valid only as long as the vector is not changed, or nullptr when
// no name matches. With Target=a followed by target=b the result points to "b".
const std::string* findParam(const ConfigParams& params, std::string_view name) {
    const std::string* found = nullptr;
    for (const ConfigParam& param : params) {
        if (equalsIgnoringCase(param.name, name)) found = &param.value;  // the last one wins
    }
    return found;
}

// The whole name must match, so "WARNING" and "5" give nullopt. The numbers rise with severity,
// which lets level filters compare them as a range.
std::optional<std::int32_t> levelFromName(std::string_view name) {
    constexpr std::array<std::pair<const char*, std::int32_t>, 6> kLevels{
        {{"TRACE", 2}, {"DEBUG", 3}, {"INFO", 4}, {"WARN", 5}, {"ERROR", 6}, {"FATAL", 7}}};
    for (const auto& [levelName, level] : kLevels) {
        if (equalsIgnoringCase(name, levelName)) return level;
    }
    return std::nullopt;
}

std::optional<LogConfigDocument> parseLogConfig(std::string_view xml, std::string& error) {
    ConfigReader reader;
    return reader.read(xml, error);
}

}  // namespace qxrt
