/*
 * Joins a program's words into one command line in two ways. An ordinary program gets each word
 * through quoted(). For cmd.exe, the words before /c or /k go the same way, while the words after
 * it go through forCmd() inside one outer pair of quotes. The words are widened first, so both
 * paths work on wide text.
 */
#include "runtime/grid/command_line_windows.h"

#include <algorithm>
#include <cwctype>

#include "runtime/grid/windows_text.h"

namespace qxgrid {
namespace {

// Quoted when it must be: backslashes are doubled only before a quote.
std::wstring quoted(const std::wstring& word) {
    // An empty word must still become a pair of quotes, or the program would receive one argument
    // fewer.
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // For a quote, the run before it is doubled and one more backslash escapes the quote: \"
        // becomes \\\" here.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::wstring lowered(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

bool isCmd(const std::wstring& program) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole word is
    // the name.
    const std::wstring name = lowered(program.substr(program.find_last_of(L"\\/") + 1));
    return name == L"cmd" || name == L"cmd.exe";
}

// A word of a cmd.exe command in quotes where cmd.exe would otherwise split
// it or read an operator in it; a quoted one keeps its quotes in %1.
std::wstring forCmd(const std::wstring& word) {
    // The caller has already refused words holding a quote, so none can close this pair early.
    if (!word.empty() && word.find_first_of(L" \t&|<>^(),;=") == std::wstring::npos) return word;
    return L"\"" + word + L"\"";
}

bool endsOptions(const std::wstring& word) {
    const std::wstring option = lowered(word);
    return option == L"/c" || option == L"/k";
}

}  // namespace

std::optional<std::wstring> commandLineOf(const std::vector<std::string>& argv, std::string* error) {
    if (argv.empty()) {
        *error = "no program";
        return std::nullopt;
    }
    std::vector<std::wstring> words;
    for (const std::string& word : argv) words.push_back(wideOf(word));
    std::wstring line = quoted(words[0]);
    std::size_t next = 1;
    if (isCmd(words[0])) {
        while (next < words.size() && !endsOptions(words[next])) line += L" " + quoted(words[next++]);
        if (next < words.size()) {
            // Opens the outer quotes, closed at the return below: cmd.exe, /s, /c, echo, a b gives
            // cmd.exe /s /c "echo "a b"".
            line += L" " + words[next++] + L" \"";
            for (std::size_t i = next; i < words.size(); ++i) {
                if (words[i].find_first_of(L"\"%\r\n") != std::wstring::npos) {
                    *error = "the word \"" + argv[i] + "\" cannot be passed to cmd.exe safely";
                    return std::nullopt;
                }
                line += (i == next ? L"" : L" ") + forCmd(words[i]);
            }
            return line + L"\"";
        }
    }
    // Adds nothing for a cmd.exe without /c or /k, since the loop above has then used up the
    // words.
    for (; next < words.size(); ++next) line += L" " + quoted(words[next]);
    return line;
}

}  // namespace qxgrid
