// Fuzz target of the node runner's reading of the grid argument text and of
// the program's options: any bytes as the text. Neither may crash or
// overrun; a text that is accepted names exactly one kind of job, a work
// directory, and a job directory that is a single name; and words that the
// option splitter gives come back the same when each is quoted again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/grid/argument_text.h"
#include "runtime/grid/shell_words.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The word in single quotes, each quote of its own written as '\''.
std::string quoted(const std::string& word) {
    std::string out = "'";
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void checkArguments(std::string_view text) {
    const qxgrid::ArgumentParse parse = qxgrid::parseArgumentText(text);
    if (!parse.arguments) {
        check(!parse.error.empty());
        return;
    }
    const qxgrid::JobArguments& arguments = *parse.arguments;
    const int kinds = (arguments.program.empty() ? 0 : 1) + (arguments.command.empty() ? 0 : 1) +
                      (arguments.retrieval ? 1 : 0);
    check(kinds == 1);
    check(!arguments.workDirectory.empty());
    if (arguments.staging() || arguments.retrieval) check(qxgrid::isSingleName(arguments.jobDirectory));
}

void checkWords(std::string_view text) {
    const qxgrid::ShellWords split = qxgrid::splitShellWords(text);
    if (!split.words) return;
    std::string again;
    for (const std::string& word : *split.words) again += quoted(word) + " ";
    const qxgrid::ShellWords back = qxgrid::splitShellWords(again);
    check(back.words && *back.words == *split.words);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkArguments(text);
    checkWords(text);
    return 0;
}
