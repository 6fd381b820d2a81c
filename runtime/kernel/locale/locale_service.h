// Inside the kernel's locale service: the session locale, the encodings it
// knows, iconv converters and the kernel date-time text. The operation table
// itself (QxLocaleService) is made in locale_service.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qx/locale.h"
#include "qx/types.h"

namespace qxrt {

// Statuses of the locale service. The kernel's message table gives their texts.
inline constexpr StatusCode kNoConverter = 0x803FC0A5;        // args: "%s" from, "%s" to (UTF-16)
inline constexpr StatusCode kConversionNoRoom = 0x803FC0A2;   // the result does not fit
inline constexpr StatusCode kConversionInvalid = 0x803FC0A3;  // the input is not valid text

// --- session locale (locale_session.cpp, locale_system_*.cpp) ---------------
// The first non-empty of LC_ALL, LC_CTYPE and LANG, or nullopt when none is set.
std::optional<std::string> sessionLocaleVariable();
// The codeset of the user's locale. On POSIX: when the locale exists on this
// machine its own codeset (nl_langinfo); otherwise the codeset that the
// variable names (".UTF-8", ".EUC-KR"); otherwise UTF-8. With no variable at
// all the process runs in the C locale, which counts as UTF-8 here, as it does
// for every modern terminal; a variable that names C or POSIX keeps their
// ASCII. On Windows: the console's output code page ("UTF-8" for 65001, else
// "CP<number>"), or the ANSI code page without a console.
std::string sessionCodeset();
// The locale's name without codeset and modifier: "en_US", "ko_KR", "C".
// Without a variable, the system's locale for the user, else "C".
std::string sessionLocaleName();
// The system's own locale for the user, as "it_IT", where the system keeps one
// apart from the environment (Windows); nullopt on POSIX.
std::optional<std::string> systemLocaleName();

// --- encodings (locale_encoding.cpp) ----------------------------------------
// Encoding ids: 25 UTF-16 (native order), 20 UTF-8, a fixed number for each
// other common codeset, and ids from 1000 up for any further codeset that
// iconv knows, handed out by the registry as it meets them.
class EncodingRegistry {
public:
    // The id of a codeset name in any usual spelling ("utf8", "EUC-KR",
    // "eucKR"); an unknown name that iconv can open gets a new id; nullopt
    // when iconv cannot handle it either.
    std::optional<std::int32_t> idForCodeset(std::string_view codeset);
    // The iconv name of an id, or null for an id nobody handed out.
    const char* iconvName(std::int32_t id) const;

private:
    std::vector<std::string> extra_;  // the codeset of id 1000 + index
};

inline constexpr std::int32_t kFirstExtraEncoding = 1000;

// Codeset names are compared without case and punctuation, so that "utf8",
// "UTF-8" and "Utf_8" are the same name: this is the form they are compared in.
std::string foldCodesetName(std::string_view name);

// The iconv name of UTF-16 in this machine's byte order.
const char* nativeUtf16Name();

// The system's converter behind an IconvConverter: iconv on POSIX
// (locale_converter_posix.cpp), the code-page calls on Windows
// (locale_converter_windows.cpp), which know the same iconv names.
struct ConverterState;
struct ConverterStateRelease {
    void operator()(ConverterState* state) const;
};

// One iconv conversion, opened for its lifetime. Each call converts a whole
// text: the shift state starts fresh and is closed at the end.
class IconvConverter {
public:
    static std::optional<IconvConverter> open(const char* from, const char* to);

    struct Result {
        StatusCode status;  // 0, kConversionNoRoom or kConversionInvalid
        std::size_t bytes;  // written (convert) or needed (measure)
    };
    Result convert(std::span<const std::byte> input, std::span<std::byte> output);
    // The exact byte count of the result, by converting into scratch space.
    Result measure(std::span<const std::byte> input);

private:
    explicit IconvConverter(ConverterState* state) : state_(state) {}
    std::unique_ptr<ConverterState, ConverterStateRelease> state_;
};

// --- date-time text (locale_datetime.cpp) -----------------------------------
// "DDMMMYYYY:HH:MM:SS" of a kernel date-time value (seconds since 1960-01-01
// 00:00:00 local time; the fraction is dropped), e.g. "18DEC2026:21:20:19".
// nullopt for a value outside the years 0 to 9999 or not a number.
std::optional<std::string> kernelDateTimeText(double time);
QxDateTimeFormatter* createKernelDateTimeFormatter();

}  // namespace qxrt
