#include "runtime/grid/grid_definition.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "runtime/grid/bounded_file.h"
#include "runtime/grid/key_value_text.h"

namespace qxgrid {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// One element of gridServer that holds a text.
struct LeafElement {
    std::string_view name;
    bool repeatable;
};
constexpr LeafElement kLeaves[] = {
    {"batchCommand", false}, {"batchArgument", true}, {"batchOptions", false}, {"workload", true},
    {"restart", false},      {"user", false},         {"password", false},
    {"forgetAfterDays", false}, {"sbatchOptions", false}, {"nodeRunner", false},
};

const LeafElement* findLeaf(std::string_view name) {
    const auto found = std::find_if(std::begin(kLeaves), std::end(kLeaves),
                                    [&](const LeafElement& leaf) { return leaf.name == name; });
    return found == std::end(kLeaves) ? nullptr : found;
}

// Builds the definition from expat's callbacks; the first error stops the parse.
class DefinitionBuilder {
public:
    explicit DefinitionBuilder(XML_Parser parser) : parser_(parser) {}

    void startElement(std::string_view name, const XML_Char** attributes) {
        if (!error_.empty()) return;
        if (!leaf_.empty()) return fail("<" + leaf_ + "> holds an element <" + std::string(name) + ">");
        switch (depth_++) {
        case 0:
            if (name != "gridDefinition") return fail("the root element is <" + std::string(name) + ">, not <gridDefinition>");
            return refuseAttributes(name, attributes, nullptr);
        case 1:
            if (name != "applicationServer") return unexpected(name, "gridDefinition");
            return startApplicationServer(attributes);
        case 2:
            if (name != "gridServer") return unexpected(name, "applicationServer");
            return startGridServer(attributes);
        default:
            return startLeaf(name, attributes);
        }
    }

    void endElement(std::string_view name) {
        if (!error_.empty()) return;
        --depth_;
        if (!leaf_.empty()) return endLeaf();
        if (name == "applicationServer" && !gridServerSeen_) {
            return fail("application server \"" + current().name + "\" has no <gridServer>");
        }
    }

    void characters(std::string_view text) {
        if (!error_.empty()) return;
        if (!leaf_.empty()) {
            text_.append(text);
        } else if (!trimmed(text).empty()) {
            fail("text \"" + std::string(trimmed(text)) + "\" outside an element that holds text");
        }
    }

    const std::string& error() const { return error_; }
    GridDefinition take() { return std::move(definition_); }

private:
    void fail(std::string why) {
        if (!error_.empty()) return;
        error_ = "line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " + std::move(why);
        XML_StopParser(parser_, XML_FALSE);
    }

    void unexpected(std::string_view name, std::string_view parent) {
        fail("<" + std::string(name) + "> is not known inside <" + std::string(parent) + ">");
    }

    // Refuses every attribute but `allowed`, whose value goes to *value.
    void refuseAttributes(std::string_view element, const XML_Char** attributes, const char* allowed,
                          std::string* value = nullptr) {
        for (const XML_Char** at = attributes; *at; at += 2) {
            if (allowed && std::strcmp(at[0], allowed) == 0) {
                *value = trimmed(at[1]);
            } else {
                return fail("<" + std::string(element) + "> has an unknown attribute \"" + at[0] + "\"");
            }
        }
    }

    ApplicationServer& current() { return definition_.servers.back(); }

    void startApplicationServer(const XML_Char** attributes) {
        ApplicationServer server;
        refuseAttributes("applicationServer", attributes, "name", &server.name);
        if (!error_.empty()) return;
        if (server.name.empty()) return fail("<applicationServer> has no name");
        if (definition_.find(server.name)) return fail("application server \"" + server.name + "\" is defined twice");
        definition_.servers.push_back(std::move(server));
        gridServerSeen_ = false;
    }

    void startGridServer(const XML_Char** attributes) {
        if (gridServerSeen_) return fail("application server \"" + current().name + "\" has a second <gridServer>");
        gridServerSeen_ = true;
        leavesSeen_.clear();
        GridServer& server = current().gridServer;
        refuseAttributes("gridServer", attributes, "provider", &server.provider);
        if (error_.empty() && server.provider.empty()) fail("<gridServer> has no provider");
    }

    void startLeaf(std::string_view name, const XML_Char** attributes) {
        const LeafElement* leaf = depth_ == 4 ? findLeaf(name) : nullptr;
        if (!leaf) return unexpected(name, "gridServer");
        if (!leaf->repeatable && std::find(leavesSeen_.begin(), leavesSeen_.end(), name) != leavesSeen_.end()) {
            return fail("<" + std::string(name) + "> is given twice");
        }
        leavesSeen_.emplace_back(name);
        refuseAttributes(name, attributes, nullptr);
        leaf_ = name;
        text_.clear();
    }

    void endLeaf() {
        GridServer& server = current().gridServer;
        const std::string value(trimmed(text_));
        if (leaf_ == "batchCommand") server.batchCommand = value;
        else if (leaf_ == "batchArgument") server.batchArguments.push_back(value);
        else if (leaf_ == "batchOptions") server.batchOptions = value;
        else if (leaf_ == "workload" && !value.empty()) server.workloads.push_back(value);
        else if (leaf_ == "user") server.user = value;
        else if (leaf_ == "password") server.password = value;
        else if (leaf_ == "sbatchOptions") server.sbatchOptions = value;
        else if (leaf_ == "nodeRunner") server.nodeRunner = value;
        else if (leaf_ == "restart") {
            if (value != "yes" && value != "no") return fail("<restart> holds \"" + value + "\", not yes or no");
            server.restartSupported = value == "yes";
        } else if (leaf_ == "forgetAfterDays") {
            const std::optional<double> days = numberOf<double>(value);
            if (!days || !(*days >= 0) || *days > 36500) {
                return fail("<forgetAfterDays> holds \"" + value + "\", not a number of days");
            }
            server.forgetAfterSeconds = *days * 24 * 3600;
        }
        leaf_.clear();
    }

    XML_Parser parser_;
    GridDefinition definition_;
    int depth_ = 0;
    bool gridServerSeen_ = false;
    std::vector<std::string> leavesSeen_;
    std::string leaf_;  // the leaf element being read, empty outside one
    std::string text_;
    std::string error_;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<DefinitionBuilder*>(data)->startElement(name, attributes);
}
void XMLCALL onEnd(void* data, const XML_Char* name) { static_cast<DefinitionBuilder*>(data)->endElement(name); }
void XMLCALL onText(void* data, const XML_Char* text, int length) {
    static_cast<DefinitionBuilder*>(data)->characters({text, static_cast<std::size_t>(length)});
}

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

const ApplicationServer* GridDefinition::find(std::string_view name) const {
    const auto found = std::find_if(servers.begin(), servers.end(),
                                    [&](const ApplicationServer& server) { return server.name == name; });
    return found == servers.end() ? nullptr : &*found;
}

DefinitionReading parseGridDefinition(std::string_view xml) {
    DefinitionReading reading;
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser) return {DefinitionReading::Failure::unreadable, "out of memory", {}};
    DefinitionBuilder builder(parser.get());
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    const bool parsed = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    if (!builder.error().empty()) {
        reading.failure = DefinitionReading::Failure::invalid;
        reading.reason = builder.error();
    } else if (!parsed) {
        reading.failure = DefinitionReading::Failure::invalid;
        reading.reason = "line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                         XML_ErrorString(XML_GetErrorCode(parser.get()));
    } else {
        reading.definition = builder.take();
    }
    return reading;
}

DefinitionReading readGridDefinition(const std::string& path) {
    const BoundedRead read = readRegularFile(path);
    if (!read.content) return {DefinitionReading::Failure::unreadable, read.error, {}};
    return parseGridDefinition(*read.content);
}

}  // namespace qxgrid
