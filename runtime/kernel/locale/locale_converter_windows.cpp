// The converters of the locale service on Windows: every text passes through
// UTF-16 with MultiByteToWideChar and WideCharToMultiByte. The codesets keep
// their iconv names ("UTF-8", "EUC-KR"), so that the registry and everything
// above it read the same on every system; "CP<number>" names a code page.
#include <windows.h>

#include <array>
#include <charconv>
#include <string>

#include "runtime/kernel/locale/locale_service.h"

namespace qxrt {

struct ConverterState {
    UINT from;
    UINT to;
};

namespace {

constexpr UINT kUtf16CodePage = 1200;

struct NamedCodePage {
    const char* folded;  // in the form of foldCodesetName
    UINT codePage;
};

constexpr std::array kNamedCodePages{
    NamedCodePage{"UTF16LE", kUtf16CodePage},  NamedCodePage{"UTF8", CP_UTF8},
    NamedCodePage{"ANSIX341968", 20127},       NamedCodePage{"ASCII", 20127},
    NamedCodePage{"ISO88591", 28591},          NamedCodePage{"ISO885915", 28605},
    NamedCodePage{"ISO88592", 28592},          NamedCodePage{"WINDOWS1252", 1252},
    NamedCodePage{"EUCKR", 949},             NamedCodePage{"EUCJP", 20932},
    NamedCodePage{"SHIFTJIS", 932},            NamedCodePage{"SJIS", 932},
    NamedCodePage{"GB2312", 936},              NamedCodePage{"GBK", 936},
    NamedCodePage{"GB18030", 54936},           NamedCodePage{"BIG5", 950},
    NamedCodePage{"BIG5HKSCS", 950},           NamedCodePage{"KOI8R", 20866},
};

// The code page that a name gives, before asking whether the system has it.
UINT namedCodePage(const std::string& folded) {
    for (const NamedCodePage& named : kNamedCodePages) {
        if (folded == named.folded) return named.codePage;
    }
    UINT number = 0;
    const char* digits = folded.c_str() + 2;
    const char* end = folded.c_str() + folded.size();
    if (folded.size() > 2 && folded.starts_with("CP") && std::from_chars(digits, end, number).ptr == end)
        return number;
    return 0;
}

// The code page of a codeset name; 0 for one that this system cannot convert.
// EUC-KR is read as its superset, the Korean code page 949, which every
// system has.
UINT codePageOf(const char* name) {
    const UINT codePage = namedCodePage(foldCodesetName(name));
    if (codePage == kUtf16CodePage || codePage == CP_UTF8) return codePage;
    return codePage != 0 && ::IsValidCodePage(codePage) ? codePage : 0;
}

// Code pages whose converters refuse the flags that catch invalid text.
bool takesNoStrictFlags(UINT codePage) {
    return codePage == 42 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
           codePage == 54936 || (codePage >= 57002 && codePage <= 57011) || codePage == 65000;
}

// Bytes of a code page into UTF-16; nullopt for bytes that are not text of it.
std::optional<std::wstring> decode(UINT codePage, std::span<const std::byte> input) {
    if (input.empty()) return std::wstring();
    if (codePage == kUtf16CodePage) {
        if (input.size() % sizeof(wchar_t) != 0) return std::nullopt;
        return std::wstring(reinterpret_cast<const wchar_t*>(input.data()), input.size() / sizeof(wchar_t));
    }
    const auto* bytes = reinterpret_cast<const char*>(input.data());
    const int count = static_cast<int>(input.size());
    const DWORD flags = takesNoStrictFlags(codePage) ? 0 : MB_ERR_INVALID_CHARS;
    const int units = ::MultiByteToWideChar(codePage, flags, bytes, count, nullptr, 0);
    if (units <= 0) return std::nullopt;
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    if (::MultiByteToWideChar(codePage, flags, bytes, count, text.data(), units) != units) return std::nullopt;
    return text;
}

// UTF-16 into the bytes of a code page; nullopt when a character has no form
// there (it is never replaced by a look-alike or a default character).
std::optional<std::string> encode(UINT codePage, const std::wstring& text) {
    if (text.empty()) return std::string();
    if (codePage == kUtf16CodePage) {
        return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    }
    const int count = static_cast<int>(text.size());
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : takesNoStrictFlags(codePage) ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* defaultUsed = utf8 || takesNoStrictFlags(codePage) ? nullptr : &usedDefault;
    const int bytes = ::WideCharToMultiByte(codePage, flags, text.data(), count, nullptr, 0, nullptr, defaultUsed);
    if (bytes <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    if (::WideCharToMultiByte(codePage, flags, text.data(), count, out.data(), bytes, nullptr, defaultUsed) != bytes ||
        usedDefault) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> convertText(const ConverterState& state, std::span<const std::byte> input) {
    if (input.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const auto text = decode(state.from, input);
    if (!text) return std::nullopt;
    return encode(state.to, *text);
}

}  // namespace

std::optional<IconvConverter> IconvConverter::open(const char* from, const char* to) {
    const UINT fromPage = codePageOf(from);
    const UINT toPage = codePageOf(to);
    if (fromPage == 0 || toPage == 0) return std::nullopt;
    return IconvConverter(new ConverterState{fromPage, toPage});
}

void ConverterStateRelease::operator()(ConverterState* state) const { delete state; }

IconvConverter::Result IconvConverter::convert(std::span<const std::byte> input, std::span<std::byte> output) {
    const auto converted = convertText(*state_, input);
    if (!converted) return {kConversionInvalid, 0};
    if (converted->size() > output.size()) return {kConversionNoRoom, 0};
    std::copy(converted->begin(), converted->end(), reinterpret_cast<char*>(output.data()));
    return {0, converted->size()};
}

IconvConverter::Result IconvConverter::measure(std::span<const std::byte> input) {
    const auto converted = convertText(*state_, input);
    if (!converted) return {kConversionInvalid, 0};
    return {0, converted->size()};
}

}  // namespace qxrt
