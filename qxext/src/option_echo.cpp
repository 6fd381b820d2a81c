#include "qxext/src/option_echo.h"

#include "kernelapi/shown_text.h"
#include "qxext/src/option_words.h"

namespace zeljixo {
namespace {

// An entry as the echo shows it: a password written into its option's word
// ("-METAPASS=...") hidden, control characters escaped. Entry 0, the program
// name, is no option.
std::string shownEntry(std::span<char* const> vector, std::size_t index) {
    const char* entry = vector[index];
    if (const auto password = index >= 1 ? passwordInWord(entry) : std::nullopt) {
        return shownText(std::string_view(entry, *password)) + kHiddenValue;
    }
    return shownText(entry);
}

// Where the password of the option or lone word at index is: the word after
// a password option is its value whatever it holds, even one that looks like
// a password option itself.
std::optional<std::size_t> passwordValueOf(const WordSpan& words, std::size_t index) {
    if (!isPasswordOption(words.text(index)) || !hasValue(words, index)) return std::nullopt;
    return index + 1;
}

}  // namespace

void echoArguments(std::FILE* out, const std::string& qxPath, std::span<char* const> vector) {
    std::fprintf(out, "QXPATH=%s\n", shownText(qxPath).c_str());
    std::fprintf(out, "Resulting command arguments:\n");
    const WordSpan words{vector};
    std::size_t nextOption = 1;
    std::optional<std::size_t> password;
    for (std::size_t i = 0; i < vector.size(); ++i) {
        if (i == nextOption) {
            nextOption = nextUnit(words, i);
            password = passwordValueOf(words, i);
        }
        const std::string shown = i == password ? std::string(kHiddenValue) : shownEntry(vector, i);
        std::fprintf(out, "%d:%s\n", static_cast<int>(i), shown.c_str());
    }
    std::fprintf(out, "\n");
    // The kernel starts next; what it may write, and a start that fails, must
    // not hold the echo back or lose it.
    std::fflush(out);
}

}  // namespace zeljixo
