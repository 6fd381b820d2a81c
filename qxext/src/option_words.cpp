/*
 * Tells options from values and recognises the keywords the merge acts on. The keyword tests go
 * through equalWords, which ignores case, except isSetOption, which wants the exact bytes.
 * passwordInWord applies the password test to the part of a word before its '='.
 */
#include "qxext/src/option_words.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "kernelapi/text.h"

namespace zeljixo {
namespace {

constexpr std::string_view kBlanks = " \t\n\r";

}  // namespace

bool isOption(const char* word) {
    return word[0] == '-' && std::string_view(word).find_first_of(kBlanks) == std::string_view::npos;
}

bool equalWords(const char* word, const char* lookedFor) {
    // Words come from the command line or from tokens of at most 4095
    // characters, so every length fits the keyword length's 32 bits.
    const auto length = static_cast<std::int32_t>(std::strlen(lookedFor));
    return equalArgNoCase(word, lookedFor, length) != 0;
}

bool isOptionFileKeyword(const char* word) { return equalWords(word, "-GRIDCONFIG"); }

bool isQxPathKeyword(const char* word) {
    return equalWords(word, "-QXPATH") || equalWords(word, "-GRIDLIBPATH");
}

bool isEchoKeyword(const char* word) {
    return equalWords(word, "-VERBOSE") || equalWords(word, "-GENERIC");
}

bool isPasswordOption(const char* word) {
    return equalWords(word, "-METAPASS") || equalWords(word, "-GRIDPASSWORD");
}

bool isSetOption(const char* word) { return std::string_view(word) == "-set"; }

std::optional<std::size_t> passwordInWord(const char* word) {
    const std::string_view text = word;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    // The name is copied because isPasswordOption needs a terminated string. In "-METAPASS=secret"
    // the '=' is at 9, so the result is 10. The search stops at the first '=', so a password may
    // hold others.
    const std::string name(text.substr(0, equals));
    if (!isPasswordOption(name.c_str())) return std::nullopt;
    return equals + 1;
}

}  // namespace zeljixo
