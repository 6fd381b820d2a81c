#include "qxext/src/option_echo.h"

#include "qxext/src/option_list.h"

namespace zeljixo {
namespace {

bool isPasswordOption(const char* word) {
    return equalWords(word, "-METAPASS") || equalWords(word, "-GRIDPASSWORD");
}

bool isPasswordValue(std::span<char* const> vector, std::size_t index) {
    return index >= 2 && isPasswordOption(vector[index - 1]) && !isOption(vector[index]);
}

}  // namespace

void echoArguments(std::FILE* out, const std::string& qxPath, std::span<char* const> vector) {
    std::fprintf(out, "QXPATH=%s\n", qxPath.c_str());
    std::fprintf(out, "Resulting command arguments:\n");
    for (std::size_t i = 0; i < vector.size(); ++i) {
        const char* shown = isPasswordValue(vector, i) ? kHiddenValue : vector[i];
        std::fprintf(out, "%d:%s\n", static_cast<int>(i), shown);
    }
    std::fprintf(out, "\n");
    // The kernel starts next; what it may write, and a start that fails, must
    // not hold the echo back or lose it.
    std::fflush(out);
}

}  // namespace zeljixo
