/*
 * Turns the grid argument text into a JobArguments or an error that says why it was refused.
 * parseArgumentText first has splitItems cut the text into pairs of keyword and value, where
 * keywordAt recognises the start of an item and valueEnd looks ahead for the next one. assign then
 * copies each value into its field. The checks on the job as a whole come last, since items may
 * stand in any order.
 */
#include "runtime/grid/argument_text.h"

#include <algorithm>
#include <array>

namespace qxgrid {
namespace {

// A keyword missing here is read as part of the value before it, and one without a branch in
// assign is dropped silently, so the two must change together.
constexpr std::array<std::string_view, 11> kKeywords{
    "ZELBATCHZELPGM", "ZELRUNCOMMAND", "ZELGETRESULTS", "ZELBATCHWRKDIR", "ZELWANTJOBINFO", "ZELCHKRESTART",
    "ZELDAEMONHOST",  "ZELSTAGECMD",   "ZELJOBDIR",     "ZELCOMMANDARG", "ZELFORCECLEAN",
};

// The keyword that an item starting at `at` carries (after an optional double
// quote), followed by its colon; empty when there is none.
std::string_view keywordAt(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == '"') ++at;
    for (std::string_view keyword : kKeywords) {
        // The second substr runs only after a full match, so its position cannot pass the end of
        // the text, where substr would throw.
        if (text.substr(at, keyword.size()) == keyword && text.substr(at + keyword.size(), 1) == ":") {
            return keyword;
        }
    }
    return {};
}

// Where the current item's value ends: the first `terminator` from `from` on
// that ends the text or is followed by the next item, that is a comma (which
// the unquoted terminator is itself) and a known keyword.
std::size_t valueEnd(std::string_view text, std::size_t from, std::string_view terminator) {
    const bool isComma = terminator == ",";
    for (std::size_t at = text.find(terminator, from); at != std::string_view::npos;
         at = text.find(terminator, at + 1)) {
        std::size_t next = at + terminator.size();
        if (next == text.size()) return at;
        if (!isComma) {
            if (text[next] != ',') continue;
            ++next;
        }
        // In ZELBATCHZELPGM:a.sh,NOSUCH:1,ZELWANTJOBINFO:1 the comma before NOSUCH is passed over
        // and the next one ends the value, a.sh,NOSUCH:1.
        if (!keywordAt(text, next).empty()) return at;
    }
    return std::string_view::npos;
}

// The value is a view into the parsed text, which must outlive the item.
struct Item {
    std::string_view keyword;
    std::string_view value;
};

// Splits the text into its items; an error names the place that does not fit.
std::optional<std::vector<Item>> splitItems(std::string_view text, std::string& error) {
    std::vector<Item> items;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::string_view keyword = keywordAt(text, at);
        // Only the first item can fail here, because valueEnd stops solely before a known keyword
        // or at the end of the text.
        if (keyword.empty()) {
            error = "no known keyword at \"" + std::string(text.substr(at, 40)) + "\"";
            return std::nullopt;
        }
        const bool quoted = text[at] == '"';
        std::size_t start = at + (quoted ? 1 : 0) + keyword.size() + 1;
        std::string_view terminator = ",";
        if (quoted) {
            if (text.substr(start, 1) != "'") {
                error = "the quoted item " + std::string(keyword) + " does not begin with an apostrophe";
                return std::nullopt;
            }
            ++start;
            terminator = "'\"";
        }
        std::size_t end = valueEnd(text, start, terminator);
        if (end == std::string_view::npos) {
            if (quoted) {
                error = "the quoted item " + std::string(keyword) + " has no end";
                return std::nullopt;
            }
            end = text.size();
        }
        items.push_back({keyword, text.substr(start, end - start)});
        // For "ZELRUNCOMMAND:'true'" at 0 the value spans 16 to 19, the closing pair stands at 20,
        // and `at` becomes 22, where a comma may follow.
        at = end + terminator.size();
        if (quoted && at < text.size()) ++at;  // the comma after the closing quote
    }
    return items;
}

// A repeated keyword overwrites the earlier value; wantJobInfo and forceClean become true only for
// exactly 1.
void assign(JobArguments& arguments, const Item& item) {
    const std::string value(item.value);
    if (item.keyword == "ZELBATCHZELPGM") arguments.program = value;
    else if (item.keyword == "ZELRUNCOMMAND") arguments.command = value;
    else if (item.keyword == "ZELGETRESULTS") { arguments.retrieval = true; arguments.resultsUser = value; }
    else if (item.keyword == "ZELBATCHWRKDIR") arguments.workDirectory = value;
    else if (item.keyword == "ZELWANTJOBINFO") arguments.wantJobInfo = value == "1";
    else if (item.keyword == "ZELCHKRESTART") arguments.restart = value;
    else if (item.keyword == "ZELDAEMONHOST") arguments.daemonHost = value;
    else if (item.keyword == "ZELSTAGECMD") arguments.stageCommand = value;
    else if (item.keyword == "ZELJOBDIR") arguments.jobDirectory = value;
    else if (item.keyword == "ZELCOMMANDARG") arguments.commandArguments = value;
    else if (item.keyword == "ZELFORCECLEAN") arguments.forceClean = value == "1";
}

}  // namespace

ArgumentParse parseArgumentText(std::string_view text) {
    std::string error;
    const auto items = splitItems(text, error);
    if (!items) return {std::nullopt, error};
    JobArguments arguments;
    for (const Item& item : *items) assign(arguments, item);
    // Retrieval counts by its flag, so an empty user still names a job, while an empty program or
    // command counts as absent.
    const int kinds = (arguments.program.empty() ? 0 : 1) + (arguments.command.empty() ? 0 : 1) +
                      (arguments.retrieval ? 1 : 0);
    if (kinds != 1) return {std::nullopt, "the text names no program, command or retrieval, or more than one"};
    if (arguments.workDirectory.empty()) return {std::nullopt, "the text names no work directory"};
    if ((arguments.staging() || arguments.retrieval) && arguments.jobDirectory.empty()) {
        return {std::nullopt, "the text names a stage command or a retrieval but no job directory"};
    }
    // Checked even when nothing is staged, so an accepted result never carries an unfit name.
    if (!arguments.jobDirectory.empty() && !isSingleName(arguments.jobDirectory)) {
        return {std::nullopt, "the job directory \"" + arguments.jobDirectory + "\" is not a single name"};
    }
    return {std::move(arguments), {}};
}

bool isSingleName(std::string_view name) {
    // A view can hold a NUL, which would end the name early once it is used as a C string.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(kNameBreakers) == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace qxgrid
