#include "qxext/src/option_echo.h"

#include "kernelapi/shown_text.h"
#include "qxext/src/option_words.h"

namespace zeljixo {
namespace {

// The word after a password option is its value whatever it holds; entry 0,
// the program name, is no option.
bool isPasswordValue(std::span<char* const> vector, std::size_t index) {
    return index >= 2 && isPasswordOption(vector[index - 1]);
}

// An entry as the echo shows it: a password hidden (also one written into its
// option's word, "-METAPASS=..."), control characters escaped.
std::string shownEntry(std::span<char* const> vector, std::size_t index) {
    if (isPasswordValue(vector, index)) return kHiddenValue;
    const char* entry = vector[index];
    if (const auto password = index >= 1 ? passwordInWord(entry) : std::nullopt) {
        return shownText(std::string_view(entry, *password)) + kHiddenValue;
    }
    return shownText(entry);
}

}  // namespace

void echoArguments(std::FILE* out, const std::string& qxPath, std::span<char* const> vector) {
    std::fprintf(out, "QXPATH=%s\n", shownText(qxPath).c_str());
    std::fprintf(out, "Resulting command arguments:\n");
    for (std::size_t i = 0; i < vector.size(); ++i) {
        std::fprintf(out, "%d:%s\n", static_cast<int>(i), shownEntry(vector, i).c_str());
    }
    std::fprintf(out, "\n");
    // The kernel starts next; what it may write, and a start that fails, must
    // not hold the echo back or lose it.
    std::fflush(out);
}

}  // namespace zeljixo
