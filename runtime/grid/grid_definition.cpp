/*
 * Turns the XML text of a grid definition into a GridDefinition, or into a reason why it is
 * refused. The XML reader drives DefinitionBuilder through start, text and end calls; the builder
 * tracks the nesting depth, collects the text of one leaf at a time and stores it when the leaf
 * ends. The first error is kept and makes later calls do nothing. parseGridDefinition() takes the
 * built definition only when neither the builder nor the reader complained, so a half-built one
 * never gets out.
 */
#include "runtime/grid/grid_definition.h"

#include <algorithm>
#include <utility>

#include "runtime/grid/bounded_file.h"
#include "runtime/grid/key_value_text.h"
#include "runtime/kernel/logging/xml_elements.h"

namespace qxgrid {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";

// The result is a view into the caller's text, so it must not outlive it; a text of nothing but
// white space gives an empty view.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// One element of gridServer that holds a text.
struct LeafElement {
    std::string_view name;
    // False means that a second element of this name in the same gridServer is an error.
    bool repeatable;
};
// A new leaf needs an entry here and a branch in endLeaf(); with the entry alone it would be
// accepted and its text dropped.
constexpr LeafElement kLeaves[] = {
    {"batchCommand", false}, {"batchArgument", true}, {"batchOptions", false}, {"workload", true},
    {"restart", false},      {"user", false},         {"password", false},
    {"forgetAfterDays", false}, {"sbatchOptions", false}, {"nodeRunner", false},
};

// Points into the static table, so the result stays valid; null means an unknown name.
const LeafElement* findLeaf(std::string_view name) {
    const auto found = std::find_if(std::begin(kLeaves), std::end(kLeaves),
                                    [&](const LeafElement& leaf) { return leaf.name == name; });
    return found == std::end(kLeaves) ? nullptr : found;
}

// Builds the definition from the elements and texts of the XML reader; the
// first error stops the reading.
class DefinitionBuilder : public qxrt::XmlElementHandler {
public:
    bool startElement(std::string_view name, const qxrt::XmlAttributes& attributes, long line) override {
        if (!error_.empty()) return false;
        line_ = line;
        // A leaf holds text only, so an element that starts while one is open is refused before
        // the depth changes.
        if (!leaf_.empty()) return fail("<" + leaf_ + "> holds an element <" + std::string(name) + ">");
        // The switch sees the depth before this element, while the functions it calls see it
        // already raised: a leaf starts from 3, and startLeaf() finds 4.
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

    // Mirrors startElement(): the depth is lowered first, so a closing applicationServer is
    // recognised by the depth 1 that remains.
    void endElement() override {
        if (!error_.empty()) return;
        --depth_;
        if (!leaf_.empty()) {
            endLeaf();
        } else if (depth_ == 1 && !gridServerSeen_) {
            // This call brings no line number, so the error is put at the line where the server
            // began.
            line_ = serverLine_;
            fail("application server \"" + current().name + "\" has no <gridServer>");
        }
    }

    bool characters(std::string_view text, long line) override {
        if (!error_.empty()) return false;
        line_ = line;
        if (!leaf_.empty()) {
            // Appended, not assigned, so that a text delivered in several pieces is joined.
            // Trimming waits for endLeaf(), because a blank at the edge of a piece may lie inside
            // the whole text.
            text_.append(text);
        } else if (!trimmed(text).empty()) {
            return fail("text \"" + std::string(trimmed(text)) + "\" outside an element that holds text");
        }
        return true;
    }

    const std::string& error() const { return error_; }
    // Moves the definition out, so it is to be called once, after the reading has ended.
    GridDefinition take() { return std::move(definition_); }

private:
    // Keeps the first reason and always returns false, so that a handler can report and stop in
    // one statement.
    bool fail(std::string why) {
        if (error_.empty()) error_ = "line " + std::to_string(line_) + ": " + std::move(why);
        return false;
    }

    bool unexpected(std::string_view name, std::string_view parent) {
        return fail("<" + std::string(name) + "> is not known inside <" + std::string(parent) + ">");
    }

    // Refuses every attribute but `allowed`, whose value goes to *value.
    bool refuseAttributes(std::string_view element, const qxrt::XmlAttributes& attributes, const char* allowed,
                          std::string* value = nullptr) {
        for (const qxrt::XmlAttribute& attribute : attributes) {
            // A caller that passes `allowed` must pass `value` as well, since it is written
            // without a check.
            if (allowed && attribute.name == allowed) {
                *value = trimmed(attribute.value);
            } else {
                return fail("<" + std::string(element) + "> has an unknown attribute \"" + attribute.name + "\"");
            }
        }
        return true;
    }

    // Needs a server in the list; it is used only inside an applicationServer that
    // startApplicationServer() has already added.
    ApplicationServer& current() { return definition_.servers.back(); }

    bool startApplicationServer(const qxrt::XmlAttributes& attributes) {
        ApplicationServer server;
        if (!refuseAttributes("applicationServer", attributes, "name", &server.name)) return false;
        // A missing name and a blank one both end up here, as the value was trimmed and starts out
        // empty.
        if (server.name.empty()) return fail("<applicationServer> has no name");
        // Checked before the server is added, which keeps names unique and find() unambiguous.
        if (definition_.find(server.name)) return fail("application server \"" + server.name + "\" is defined twice");
        definition_.servers.push_back(std::move(server));
        gridServerSeen_ = false;
        serverLine_ = line_;
        return true;
    }

    bool startGridServer(const qxrt::XmlAttributes& attributes) {
        if (gridServerSeen_) return fail("application server \"" + current().name + "\" has a second <gridServer>");
        gridServerSeen_ = true;
        // Repeats are counted per gridServer, so the next server may give the same leaves again.
        leavesSeen_.clear();
        GridServer& server = current().gridServer;
        if (!refuseAttributes("gridServer", attributes, "provider", &server.provider)) return false;
        if (server.provider.empty()) return fail("<gridServer> has no provider");
        return true;
    }

    bool startLeaf(std::string_view name, const qxrt::XmlAttributes& attributes) {
        const LeafElement* leaf = depth_ == 4 ? findLeaf(name) : nullptr;
        if (!leaf) return unexpected(name, "gridServer");
        if (!leaf->repeatable && std::find(leavesSeen_.begin(), leavesSeen_.end(), name) != leavesSeen_.end()) {
            return fail("<" + std::string(name) + "> is given twice");
        }
        leavesSeen_.emplace_back(name);
        if (!refuseAttributes(name, attributes, nullptr)) return false;
        leaf_ = name;
        text_.clear();
        return true;
    }

    void endLeaf() {
        GridServer& server = current().gridServer;
        const std::string value(trimmed(text_));
        // Clears leaf_ while keeping its name for the branches below; if it stayed set, the next
        // element would be refused as nested in this one.
        const std::string leaf = std::exchange(leaf_, {});
        if (leaf == "batchCommand") server.batchCommand = value;
        else if (leaf == "batchArgument") server.batchArguments.push_back(value);
        else if (leaf == "batchOptions") server.batchOptions = value;
        else if (leaf == "workload" && !value.empty()) server.workloads.push_back(value);
        else if (leaf == "user") server.user = value;
        else if (leaf == "password") server.password = value;
        else if (leaf == "sbatchOptions") server.sbatchOptions = value;
        else if (leaf == "nodeRunner") server.nodeRunner = value;
        else if (leaf == "restart") {
            // Exact and case-sensitive: "Yes" or an empty element is an error, not a silent no.
            if (value != "yes" && value != "no") fail("<restart> holds \"" + value + "\", not yes or no");
            server.restartSupported = value == "yes";
        } else if (leaf == "forgetAfterDays") {
            const std::optional<double> days = numberOf<double>(value);
            // Written as !(>= 0) so that a NaN, which fails every comparison, is refused as well.
            // The upper bound keeps the value finite, about a hundred years.
            if (!days || !(*days >= 0) || *days > 36500) {
                fail("<forgetAfterDays> holds \"" + value + "\", not a number of days");
            } else {
                // Days become seconds: 1.5 gives 129600. A 0 is allowed.
                server.forgetAfterSeconds = *days * 24 * 3600;
            }
        }
    }

    GridDefinition definition_;
    int depth_ = 0;
    long line_ = 1;
    long serverLine_ = 1;
    bool gridServerSeen_ = false;
    std::vector<std::string> leavesSeen_;
    std::string leaf_;  // the leaf element being read, empty outside one
    std::string text_;
    std::string error_;
};

}  // namespace

// Compares exactly, including case. The pointer leads into `servers` and is void once that vector
// grows or the definition goes away.
const ApplicationServer* GridDefinition::find(std::string_view name) const {
    const auto found = std::find_if(servers.begin(), servers.end(),
                                    [&](const ApplicationServer& server) { return server.name == name; });
    return found == servers.end() ? nullptr : &*found;
}

DefinitionReading parseGridDefinition(std::string_view xml) {
    DefinitionReading reading;
    DefinitionBuilder builder;
    const std::optional<std::string> malformed = qxrt::readXmlElements(xml, builder);
    // The builder's reason comes first: it says what is wrong with the definition, whatever the
    // reader returns after a handler has told it to stop.
    if (!builder.error().empty()) {
        reading.failure = DefinitionReading::Failure::invalid;
        reading.reason = builder.error();
    } else if (malformed) {
        reading.failure = DefinitionReading::Failure::invalid;
        reading.reason = *malformed;
    } else {
        reading.definition = builder.take();
    }
    return reading;
}

DefinitionReading readGridDefinition(const std::string& path) {
    const BoundedRead read = readRegularFile(path);
    // Unreadable is kept apart from invalid, so a caller can tell a file problem from a content
    // problem.
    if (!read.content) return {DefinitionReading::Failure::unreadable, read.error, {}};
    return parseGridDefinition(*read.content);
}

}  // namespace qxgrid
