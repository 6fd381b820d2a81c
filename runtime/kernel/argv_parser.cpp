#include "runtime/kernel/argv_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "runtime/kernel/utf.h"

namespace qxrt {
namespace {

struct KernelOption {
    std::u16string_view keyword;
    std::uint32_t id;
    std::uint32_t kind;
};

constexpr std::array kKernelOptions{
    KernelOption{u"METASERVER", kOptionMetaServer, kOptionTakesValue},
    KernelOption{u"METAPORT", kOptionMetaPort, kOptionTakesValue},
    KernelOption{u"METAUSER", kOptionMetaUser, kOptionTakesValue},
    KernelOption{u"METAPASS", kOptionMetaPass, kOptionTakesValue},
    KernelOption{u"METAPROFILE", kOptionMetaProfile, kOptionTakesValue},
    KernelOption{u"METACONNECT", kOptionMetaConnect, kOptionTakesValue},
    KernelOption{u"LOGCONFIGLOC", kOptionLogConfigLoc, kOptionTakesValue},
    KernelOption{u"GENERIC", kOptionGeneric, kOptionFlag},
};

// Start-up options and how many operands each has.
struct StartupOption {
    std::string_view word;
    int operands;
};
constexpr std::array kStartupOptions{
    StartupOption{"-set", 2},
    StartupOption{"-rtrace", 0},
    StartupOption{"-setqxpath", 1},
};

char16_t foldAscii(char16_t unit) {
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

bool equalIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return foldAscii(x) == foldAscii(y); });
}

// A word that begins with '-' names an option, unless it holds a blank: such
// a word ("-nonews -memsize 1G") is a value.
bool isOptionWord(const char* word) {
    return word && word[0] == '-' && std::string_view(word).find_first_of(" \t\n\r") == std::string_view::npos;
}

bool endsWithIgnoringAsciiCase(std::u16string_view text, std::u16string_view end) {
    return text.size() >= end.size() && equalIgnoringAsciiCase(text.substr(text.size() - end.size()), end);
}

// An option that takes a secret: the kernel's METAPASS and the program's
// password options, told by their keywords.
bool takesSecret(const KernelOption& option) {
    return option.kind == kOptionTakesValue &&
           (endsWithIgnoringAsciiCase(option.keyword, u"PASS") ||
            endsWithIgnoringAsciiCase(option.keyword, u"PASSWORD"));
}

// A value wholly enclosed in one pair of double quotes or apostrophes (as an
// option file writes a value with blanks) is the text between them.
// Parentheses stay: they belong to the values that use them.
std::u16string_view unquoted(std::u16string_view value) {
    if (value.size() < 2) return value;
    const char16_t quote = value.front();
    if ((quote != u'"' && quote != u'\'') || value.back() != quote) return value;
    const std::u16string_view inner = value.substr(1, value.size() - 2);
    return inner.find(quote) == std::u16string_view::npos ? inner : value;
}

std::u16string_view keywordOf(const OptionDef& option) {
    if (!option.keyword) return {};
    // The length field is the table's word; a zero length means "to its NUL".
    const std::size_t length = option.keywordLength ? static_cast<std::size_t>(option.keywordLength)
                                                    : std::char_traits<char16_t>::length(option.keyword);
    return {option.keyword, length};
}

std::optional<KernelOption> findOption(std::u16string_view keyword, std::span<const OptionDef> table) {
    for (const OptionDef& option : table) {
        const std::u16string_view known = keywordOf(option);
        if (!known.empty() && equalIgnoringAsciiCase(keyword, known)) {
            return KernelOption{known, option.id, option.kind};
        }
    }
    for (const KernelOption& option : kKernelOptions) {
        if (equalIgnoringAsciiCase(keyword, option.keyword)) return option;
    }
    return std::nullopt;
}

const StartupOption* findStartupOption(std::string_view word) {
    const auto found = std::find_if(kStartupOptions.begin(), kStartupOptions.end(),
                                    [word](const StartupOption& option) { return option.word == word; });
    return found == kStartupOptions.end() ? nullptr : &*found;
}

// The index after a start-up option's operands: the first operand is taken
// whatever it holds (a name or a directory list), a second only when it is
// not an option.
std::size_t skipStartupOperands(std::span<const char* const> words, std::size_t at, int operands) {
    for (int taken = 0; taken < operands && at < words.size(); ++taken) {
        if (taken > 0 && isOptionWord(words[at])) break;
        ++at;
    }
    return at;
}

// The name an unknown option is shown by: the word as it was typed, with a
// password hidden that was written into it ("-METAPASS=secret").
std::u16string unknownName(std::u16string word, std::span<const OptionDef> table) {
    const std::size_t equals = word.find(u'=');
    if (word.size() < 2 || word[0] != u'-' || equals == std::u16string::npos) return word;
    const auto known = findOption(std::u16string_view(word).substr(1, equals - 1), table);
    if (!known || !takesSecret(*known)) return word;
    word.resize(equals + 1);
    return word + u"********";
}

}  // namespace

std::vector<ParsedOption> parseArgumentWords(std::span<const char* const> words,
                                             std::span<const OptionDef> table) {
    std::vector<ParsedOption> options;
    std::size_t at = 0;
    while (at < words.size()) {
        const char* word = words[at] ? words[at] : "";
        ++at;
        if (!isOptionWord(word)) {
            options.push_back({utf8ToUtf16(word), kOptionUnknown, {}});
            continue;
        }
        if (const StartupOption* startup = findStartupOption(word)) {
            at = skipStartupOperands(words, at, startup->operands);
            continue;
        }
        const auto known = findOption(utf8ToUtf16(word + 1), table);
        if (!known) {
            options.push_back({unknownName(utf8ToUtf16(word), table), kOptionUnknown, {}});
            continue;
        }
        ParsedOption option{std::u16string(known->keyword), known->id, {}};
        if (known->kind == kOptionTakesValue) {
            // The word after a password option is its value whatever it
            // holds, so that a password that begins with '-' is never taken
            // for an option, nor shown as one.
            const bool hasValue = at < words.size() && words[at] && (takesSecret(*known) || !isOptionWord(words[at]));
            option.values.emplace_back(hasValue ? unquoted(utf8ToUtf16(words[at++])) : std::u16string_view());
        }
        options.push_back(std::move(option));
    }
    return options;
}

namespace {

// Pool memory for the records; every block is zero-filled.
class RecordAllocator {
public:
    explicit RecordAllocator(QxPool* pool) : pool_(pool) {}

    template <typename T>
    T* make(std::size_t count = 1) {
        return static_cast<T*>(pool_->allocate(pool_, sizeof(T) * count, kPoolZeroFill));
    }

    const char16_t* text(std::u16string_view text) {
        auto* copy = make<char16_t>(text.size() + 1);
        if (copy) std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
        return copy;
    }

private:
    QxPool* pool_;
};

QxArgvValue* buildValue(RecordAllocator& allocate, std::uint32_t number, std::u16string_view text) {
    auto* value = allocate.make<QxArgvValue>();
    if (!value) return nullptr;
    value->number = number;
    value->text = allocate.text(text);
    value->length = static_cast<std::int64_t>(text.size());
    return value->text ? value : nullptr;
}

QxArgvOption* buildOption(RecordAllocator& allocate, const ParsedOption& parsed) {
    auto* option = allocate.make<QxArgvOption>();
    if (!option) return nullptr;
    option->name = allocate.text(parsed.name);
    option->id = parsed.id;
    option->valueCount = static_cast<std::int32_t>(parsed.values.size());
    option->values = allocate.make<QxArgvValue*>(std::max<std::size_t>(parsed.values.size(), 1));
    if (!option->name || !option->values) return nullptr;
    for (std::size_t i = 0; i < parsed.values.size(); ++i) {
        option->values[i] = buildValue(allocate, static_cast<std::uint32_t>(i + 1), parsed.values[i]);
        if (!option->values[i]) return nullptr;
    }
    return option;
}

}  // namespace

QxArgvSet* buildArgvSet(QxPool* pool, std::u16string_view setName, std::uint32_t setId,
                        const std::vector<ParsedOption>& options) {
    if (!pool) return nullptr;
    RecordAllocator allocate(pool);
    auto* set = allocate.make<QxArgvSet>();
    if (!set) return nullptr;
    set->name = allocate.text(setName);
    set->id = setId;
    set->optionCount = static_cast<std::int32_t>(options.size());
    set->options = allocate.make<QxArgvOption*>(std::max<std::size_t>(options.size(), 1));
    if (!set->name || !set->options) return nullptr;
    for (std::size_t i = 0; i < options.size(); ++i) {
        set->options[i] = buildOption(allocate, options[i]);
        if (!set->options[i]) return nullptr;
    }
    return set;
}

}  // namespace qxrt
