/*
 * Turns a JobFile into text and back. formatJobFile writes each field through appendField;
 * parseJobFile takes fields off the front of the text with nextField until none is left. A value
 * ends where its byte count says, not at a line end, so its content needs no escaping. Fields are
 * told apart by key, so their order matters only among batch arguments, and a repeated single
 * field keeps its last text.
 */
#include "runtime/grid/job_file.h"

#include "runtime/grid/key_value_text.h"

namespace qxgrid {
namespace {

void appendField(std::string& out, std::string_view key, std::string_view value) {
    out.append(key).append(" ").append(std::to_string(value.size())).append("\n").append(value).append("\n");
}

// Both views point into the text being parsed, so they hold only as long as that text does.
struct Field {
    std::string_view key;
    std::string_view value;
};

// The next field of the text, or nothing when the rest is not one.
std::optional<Field> nextField(std::string_view& text) {
    const std::size_t lineEnd = text.find('\n');
    const std::size_t blank = text.find(' ');
    // A blank past the first line end belongs to a value, so the header has no count.
    if (lineEnd == std::string_view::npos || blank == std::string_view::npos || blank > lineEnd) return std::nullopt;
    const auto size = numberOf<std::size_t>(text.substr(blank + 1, lineEnd - blank - 1));
    if (!size || text.size() - lineEnd - 1 < *size + 1 || text[lineEnd + 1 + *size] != '\n') return std::nullopt;
    Field field{text.substr(0, blank), text.substr(lineEnd + 1, *size)};
    // Skips header, value and closing line end: for "arguments 1\nx\n" that is 11 + 1 + 1 + 1 = 14
    // bytes, the whole field.
    text.remove_prefix(lineEnd + 1 + *size + 1);
    return field;
}

}  // namespace

std::string formatJobFile(const JobFile& job) {
    std::string out;
    appendField(out, "arguments", job.argumentText);
    appendField(out, "batchCommand", job.batchCommand);
    // An empty argument still gets a field, with count 0, so the list keeps its length and order.
    for (const std::string& argument : job.batchArguments) appendField(out, "batchArgument", argument);
    appendField(out, "codeset", job.codeset);
    appendField(out, "submitDirectory", job.submitDirectory);
    appendField(out, "terminationGraceMs", std::to_string(job.terminationGraceMs));
    appendField(out, "forgetAfterSeconds", std::to_string(job.forgetAfterSeconds));
    return out;
}

std::optional<JobFile> parseJobFile(std::string_view text, std::string* error) {
    JobFile job;
    bool argumentsSeen = false;
    while (!text.empty()) {
        const std::optional<Field> field = nextField(text);
        if (!field) {
            *error = "the job file is cut short or damaged";
            return std::nullopt;
        }
        const std::string value(field->value);
        if (field->key == "arguments") {
            job.argumentText = value;
            argumentsSeen = true;
        } else if (field->key == "batchCommand") {
            job.batchCommand = value;
        } else if (field->key == "batchArgument") {
            job.batchArguments.push_back(value);
        } else if (field->key == "codeset") {
            job.codeset = value;
        } else if (field->key == "submitDirectory") {
            job.submitDirectory = value;
        } else if (field->key == "terminationGraceMs") {
            // A number that does not parse leaves the present setting in place instead of refusing
            // the file.
            job.terminationGraceMs = numberOf<int>(value).value_or(job.terminationGraceMs);
        } else if (field->key == "forgetAfterSeconds") {
            job.forgetAfterSeconds = numberOf<double>(value).value_or(job.forgetAfterSeconds);
        }
    }
    // The flag, not an empty argumentText, decides: "arguments 0" is accepted, while an empty text
    // skips the loop and fails here.
    if (!argumentsSeen) {
        *error = "the job file holds no argument text";
        return std::nullopt;
    }
    return job;
}

}  // namespace qxgrid
