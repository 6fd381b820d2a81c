/*
 * Reads the list of names to stage in and walks directories for the copy, leaving the handling of
 * one entry to the platform's copyEntry. For a directory, copyEntry calls copyAll, which lists the
 * names and comes back through copyEntries, so a tree is copied depth first. The copying methods
 * return an error text, and an empty one means success.
 */
#include "runtime/grid/staging.h"

#include <algorithm>

#include "runtime/grid/argument_text.h"
#include "runtime/grid/bounded_file.h"
#include "runtime/grid/local_files.h"
#include "runtime/grid/session_codeset.h"

namespace qxgrid {

std::optional<std::vector<std::string>> readStageInList(const std::string& jobDirectory,
                                                        const std::string& codeset, std::string* error) {
    const std::string path = jobDirectory + "/" + kStageInList;
    BoundedRead read = readRegularFile(path);
    if (!read.content) {
        // Only a list that is really absent counts as empty; one that exists but cannot be read is
        // an error.
        if (!pathExists(path)) return std::vector<std::string>{};
        *error = "cannot read " + path + ": " + read.error;
        return std::nullopt;
    }
    const std::optional<std::string> text = toUtf8(*read.content, codeset);
    if (!text) {
        *error = path + " is not valid " + codeset + " text";
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::string_view rest = *text;
    while (!rest.empty()) {
        // Without a final newline find gives npos, and both min calls clamp to the text's end.
        // "a\r\nb" yields "a", then "b".
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string name(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (name.empty()) continue;
        // One bad name rejects the whole list.
        if (!isSingleName(name)) {
            *error = "the stage-in list names \"" + name + "\", which is not a file of the job directory";
            return std::nullopt;
        }
        names.push_back(std::move(name));
    }
    return names;
}

std::string Stager::copyEntries(const std::string& from, const std::string& to,
                                const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
        // The first failure ends the copy; entries already copied stay.
        if (std::string error = copyEntry(from + "/" + name, to + "/" + name); !error.empty()) return error;
    }
    return {};
}

std::string Stager::copyAll(const std::string& from, const std::string& to) const {
    const auto names = namesInDirectory(from);
    if (!names) return "cannot list " + from + ": " + lastErrorText();
    return copyEntries(from, to, *names);
}

}  // namespace qxgrid
