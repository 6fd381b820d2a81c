// Encoding ids and iconv converters.
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <utility>

#include "runtime/kernel/locale/locale_service.h"

namespace qxrt {

namespace {

struct KnownEncoding {
    std::int32_t id;
    const char* iconvName;
    std::array<const char*, 3> aliases;  // in the folded form of foldCodesetName
};

// Ids 20 and 25 are fixed by the interface; the others are ours and stay
// stable so that a value kept anywhere keeps its meaning.
constexpr std::array kKnownEncodings{
    KnownEncoding{kEncodingUtf8, "UTF-8", {"UTF8"}},
    KnownEncoding{1, "ANSI_X3.4-1968", {"ASCII", "USASCII", "646"}},
    KnownEncoding{2, "ISO-8859-1", {"LATIN1"}},
    KnownEncoding{3, "ISO-8859-15", {"LATIN9"}},
    KnownEncoding{4, "WINDOWS-1252", {"CP1252"}},
    KnownEncoding{5, "EUC-KR", {}},
    KnownEncoding{6, "EUC-JP", {"UJIS"}},
    KnownEncoding{7, "SHIFT_JIS", {"SJIS"}},
    KnownEncoding{8, "GB2312", {"EUCCN"}},
    KnownEncoding{9, "GBK", {"CP936"}},
    KnownEncoding{10, "GB18030", {}},
    KnownEncoding{11, "BIG5", {}},
    KnownEncoding{12, "BIG5-HKSCS", {}},
    KnownEncoding{13, "EUC-TW", {}},
    KnownEncoding{14, "KOI8-R", {}},
    KnownEncoding{15, "ISO-8859-2", {"LATIN2"}},
};

// Codeset names are compared without case and punctuation, so that "utf8",
// "UTF-8" and "Utf_8" are the same name.
std::string foldCodesetName(std::string_view name) {
    std::string folded;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            folded.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return folded;
}

const KnownEncoding* findKnown(std::string_view codeset) {
    const std::string folded = foldCodesetName(codeset);
    for (const KnownEncoding& known : kKnownEncodings) {
        if (folded == foldCodesetName(known.iconvName)) return &known;
        for (const char* alias : known.aliases) {
            if (alias != nullptr && folded == alias) return &known;
        }
    }
    return nullptr;
}

bool iconvKnows(const std::string& codeset) {
    const auto optional = IconvConverter::open(codeset.c_str(), nativeUtf16Name());
    return optional.has_value();
}

StatusCode statusOfIconvError(int error) {
    return error == E2BIG ? kConversionNoRoom : kConversionInvalid;
}

char* asChars(const std::byte* bytes) { return const_cast<char*>(reinterpret_cast<const char*>(bytes)); }

}  // namespace

const char* nativeUtf16Name() {
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

std::optional<std::int32_t> EncodingRegistry::idForCodeset(std::string_view codeset) {
    if (const KnownEncoding* known = findKnown(codeset)) return known->id;
    for (std::size_t i = 0; i < extra_.size(); ++i) {
        if (foldCodesetName(extra_[i]) == foldCodesetName(codeset))
            return kFirstExtraEncoding + static_cast<std::int32_t>(i);
    }
    std::string name(codeset);
    if (name.empty() || !iconvKnows(name)) return std::nullopt;
    extra_.push_back(std::move(name));
    return kFirstExtraEncoding + static_cast<std::int32_t>(extra_.size() - 1);
}

const char* EncodingRegistry::iconvName(std::int32_t id) const {
    if (id == kEncodingUtf16) return nativeUtf16Name();
    for (const KnownEncoding& known : kKnownEncodings) {
        if (known.id == id) return known.iconvName;
    }
    const std::int64_t index = static_cast<std::int64_t>(id) - kFirstExtraEncoding;
    if (index >= 0 && index < static_cast<std::int64_t>(extra_.size()))
        return extra_[static_cast<std::size_t>(index)].c_str();
    return nullptr;
}

std::optional<IconvConverter> IconvConverter::open(const char* from, const char* to) {
    iconv_t handle = iconv_open(to, from);
    if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    return IconvConverter(handle);
}

IconvConverter::IconvConverter(IconvConverter&& other) noexcept : handle_(other.handle_) {
    other.handle_ = reinterpret_cast<iconv_t>(-1);
}

IconvConverter& IconvConverter::operator=(IconvConverter&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

IconvConverter::~IconvConverter() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
}

IconvConverter::Result IconvConverter::convert(std::span<const std::byte> input,
                                               std::span<std::byte> output) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* in = asChars(input.data());
    std::size_t inLeft = input.size();
    char* out = reinterpret_cast<char*>(output.data());
    std::size_t outLeft = output.size();
    StatusCode status = 0;
    if (iconv(handle_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(handle_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        status = statusOfIconvError(errno);
    }
    return {status, output.size() - outLeft};
}

IconvConverter::Result IconvConverter::measure(std::span<const std::byte> input) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* in = asChars(input.data());
    std::size_t inLeft = input.size();
    std::size_t total = 0;
    std::array<char, 1024> scratch;
    // Round one converts the text, round two closes the shift state; each
    // repeats while the scratch space runs full.
    for (int round = 0; round < 2; ++round) {
        for (;;) {
            char* out = scratch.data();
            std::size_t outLeft = scratch.size();
            const std::size_t result = round == 0 ? iconv(handle_, &in, &inLeft, &out, &outLeft)
                                                  : iconv(handle_, nullptr, nullptr, &out, &outLeft);
            total += scratch.size() - outLeft;
            if (result != static_cast<std::size_t>(-1)) break;
            if (errno != E2BIG) return {kConversionInvalid, total};
        }
    }
    return {0, total};
}

}  // namespace qxrt
