// Fuzz target of the option file and its merge with the command line: the
// input is an option file's content, then (after a byte 0xFF) command-line
// words separated by NUL bytes. The merge must never crash or overrun, and
// what it makes must hold together: every entry within the room and present,
// every option once (a -set once for each NAME).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qxext/src/option_echo.h"
#include "qxext/src/option_list.h"
#include "qxext/src/option_words.h"
#include "qxext/src/option_plan.h"
#include "qxext/src/option_vector.h"

namespace {

using namespace zeljixo;

constexpr std::size_t kMaxWords = 16;

void check(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::string> commandLineWords(std::string_view rest) {
    std::vector<std::string> words{"zeljixo"};
    while (!rest.empty() && words.size() <= kMaxWords) {
        const std::size_t end = std::min(rest.find('\0'), rest.size());
        words.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return words;
}

void checkVector(char** storage, std::size_t count, std::size_t room) {
    check(count >= 1 && count <= room);
    for (std::size_t i = 0; i < room; ++i) check((storage[i] != nullptr) == (i < count));
    const WordSpan words{std::span(storage, count)};
    std::vector<std::size_t> options;
    for (std::size_t i = 1; i < count; i = nextUnit(words, i)) {
        if (!isOption(words.text(i))) continue;
        for (const std::size_t earlier : options) check(!sameOption(words, earlier, words, i));
        options.push_back(i);
    }
}

void releaseCopies(char** storage, const OptionList& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].copied) std::free(storage[i]);
    }
    releaseArgumentStorage(storage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::FILE* const sink = std::fopen("/dev/null", "w");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\xFF'), input.size());
    const std::string_view content = input.substr(0, split);

    std::vector<std::string> words =
        commandLineWords(split < input.size() ? input.substr(split + 1) : std::string_view{});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());

    const OptionFileReader read = [content](const char*, OptionFileOrigin) { return readOptionText(content); };
    const std::size_t room = argv.size() + kOptionFileRoom;
    const std::optional<MergePlan> plan = planMerge(argv, room, read);
    check(plan.has_value());  // the file's limits keep every merge within the room

    char** storage = makeArgumentStorage(room);
    check(fillArgumentStorage(storage, plan->list));
    checkVector(storage, plan->list.size(), room);
    echoArguments(sink, "", std::span<char* const>(storage, plan->list.size()));
    releaseCopies(storage, plan->list);
    return 0;
}
