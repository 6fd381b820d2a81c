// Encoding ids; the converters are the system's (locale_converter_*.cpp).
#include <array>
#include <bit>
#include <cctype>
#include <utility>

#include "runtime/kernel/locale/locale_service.h"

namespace qxrt {

namespace {

// One row of the fixed table. Rows are found by their id or name, not by position, and alias slots
// left unfilled are null.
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

// Compares folded names, so "iso8859-1" and "ISO_8859-1" both become "ISO88591" and match id 2.
// Aliases are not folded here, so they must be written in capitals and digits only.
const KnownEncoding* findKnown(std::string_view codeset) {
    const std::string folded = foldCodesetName(codeset);
    for (const KnownEncoding& known : kKnownEncodings) {
        if (folded == foldCodesetName(known.iconvName)) return &known;
        for (const char* alias : known.aliases) {
            // Unfilled slots must be skipped, as a string cannot be compared with a null pointer.
            if (alias != nullptr && folded == alias) return &known;
        }
    }
    return nullptr;
}

// Asks by opening a converter to UTF-16, which is closed again on return.
bool iconvKnows(const std::string& codeset) {
    const auto optional = IconvConverter::open(codeset.c_str(), nativeUtf16Name());
    return optional.has_value();
}

}  // namespace

std::string foldCodesetName(std::string_view name) {
    std::string folded;
    for (const char c : name) {
        // The cast matters because isalnum is undefined for negative char values other than EOF.
        if (std::isalnum(static_cast<unsigned char>(c)))
            folded.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return folded;
}

// Naming the byte order keeps iconv from adding a byte order mark.
const char* nativeUtf16Name() {
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// Tries the fixed table, then names added earlier, then the system. A new name's id is its
// position in extra_, so entries must never be removed or reordered. A refused name leaves the
// registry unchanged.
std::optional<std::int32_t> EncodingRegistry::idForCodeset(std::string_view codeset) {
    if (const KnownEncoding* known = findKnown(codeset)) return known->id;
    for (std::size_t i = 0; i < extra_.size(); ++i) {
        if (foldCodesetName(extra_[i]) == foldCodesetName(codeset))
            return kFirstExtraEncoding + static_cast<std::int32_t>(i);
    }
    // The copy supplies the terminator that a string_view may lack, and keeps the caller's
    // spelling for iconv.
    std::string name(codeset);
    if (name.empty() || !iconvKnows(name)) return std::nullopt;
    extra_.push_back(std::move(name));
    return kFirstExtraEncoding + static_cast<std::int32_t>(extra_.size() - 1);
}

const char* EncodingRegistry::iconvName(std::int32_t id) const {
    // UTF-16 has no row in the table.
    if (id == kEncodingUtf16) return nativeUtf16Name();
    for (const KnownEncoding& known : kKnownEncodings) {
        if (known.id == id) return known.iconvName;
    }
    // Widened first so that a very negative id cannot overflow the subtraction.
    const std::int64_t index = static_cast<std::int64_t>(id) - kFirstExtraEncoding;
    if (index >= 0 && index < static_cast<std::int64_t>(extra_.size()))
        return extra_[static_cast<std::size_t>(index)].c_str();
    return nullptr;
}

}  // namespace qxrt
