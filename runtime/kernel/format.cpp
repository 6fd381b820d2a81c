// UTF-16 printf over a caller's va_list.
//
// A call runs in two steps. First the arguments are read from the va_list
// into a fixed array, in the order the English signature lists them, or,
// without a signature, as the format's own conversions declare them. Then
// the format is rendered from that array. Reading everything first is what
// lets a translated text name its arguments in another order ("%4$*3$s"),
// and checking every conversion against the kind of argument it names is
// what keeps a wrong or hostile format from reading memory it was not given:
// such a conversion is copied as it stands.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/kernel/format.h"
#include "runtime/kernel/kernel_parts.h"

namespace qxrt {
namespace {

// What one argument is, which also says how it is read from the va_list.
enum class ArgKind : std::uint8_t {
    None,         // not declared: never read
    Length,       // std::int64_t, the length of the counted text after it
    CountedText,  // const char16_t*, exactly Length units, no terminator needed
    Text,         // const char16_t*, NUL-terminated
    Int,          // std::int32_t
};

struct KindList {
    std::array<ArgKind, kMaxFormatArguments> kinds{};
    int count = 0;
};

struct Argument {
    ArgKind kind;
    std::int64_t integer;   // Length, Int
    const char16_t* text;   // CountedText, Text
};

// The arguments of one call, numbered from 1 as positional conversions count them.
class ArgumentList {
public:
    void read(ArgKind kind, std::va_list& args) {
        Argument& item = items_[static_cast<std::size_t>(count_++)];
        item.kind = kind;
        switch (kind) {
            case ArgKind::Length: item.integer = va_arg(args, std::int64_t); break;
            case ArgKind::CountedText:
            case ArgKind::Text: item.text = va_arg(args, const char16_t*); break;
            case ArgKind::Int: item.integer = va_arg(args, std::int32_t); break;
            case ArgKind::None: break;
        }
    }

    // The argument `number` when the list holds it as `kind`, else null.
    const Argument* find(int number, ArgKind kind) const {
        if (number < 1 || number > count_) return nullptr;
        const Argument& item = items_[static_cast<std::size_t>(number - 1)];
        return item.kind == kind ? &item : nullptr;
    }

private:
    // Left uninitialised: only the first count_ items are ever looked at.
    std::array<Argument, kMaxFormatArguments> items_;
    int count_ = 0;
};

// --- the conversions ---------------------------------------------------------

enum class Spec : std::uint8_t { Percent, Text, Counted, Decimal, Unsigned, Hex };

struct Conversion {
    Spec spec;
    std::size_t size;        // units of the format it spans, '%' included
    int position;            // the argument it names ("%2$s"), 0 when it takes the next
    int lengthPosition;      // the length it names ("%4$*3$s"), 0 when it takes the next
    int width = 0;           // a number's least width ("%04d"), 0 for none
    bool zeroPad = false;    // a number padded with zeros rather than blanks
};

// A width beyond this is not a width a message needs; it is refused.
constexpr int kMaxNumberWidth = 64;

// A number that is larger than any argument number stays larger; it need not be exact.
constexpr int kBeyondArguments = kMaxFormatArguments + 1;

// Reads "N$" at `at`: N >= 1. Advances `at` past it when found.
std::optional<int> readPosition(std::u16string_view format, std::size_t& at) {
    std::size_t i = at;
    int value = 0;
    while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
        value = std::min(value * 10 + (format[i] - u'0'), kBeyondArguments);
        ++i;
    }
    if (i == at || i >= format.size() || format[i] != u'$' || value == 0) return std::nullopt;
    at = i + 1;
    return value;
}

bool isDigit(std::u16string_view format, std::size_t at) {
    return at < format.size() && format[at] >= u'0' && format[at] <= u'9';
}

// Parses the conversion whose '%' stands at `percent`; nullopt when the text
// there is not one the formatter knows.
std::optional<Conversion> parseConversion(std::u16string_view format, std::size_t percent) {
    std::size_t at = percent + 1;
    if (at >= format.size()) return std::nullopt;
    if (format[at] == u'%') return Conversion{Spec::Percent, 2, 0, 0};

    Conversion conversion{Spec::Text, 0, 0, 0};
    if (isDigit(format, at)) {
        std::size_t probe = at;
        if (std::optional<int> position = readPosition(format, probe)) {
            conversion.position = *position;
            at = probe;
        }
    }
    // A number's flag and width: "%04d", "%2$3d".
    if (at < format.size() && format[at] == u'0') {
        conversion.zeroPad = true;
        ++at;
    }
    while (isDigit(format, at)) {
        conversion.width = conversion.width * 10 + (format[at] - u'0');
        if (conversion.width > kMaxNumberWidth) return std::nullopt;
        ++at;
    }
    bool counted = false;
    if (at < format.size() && format[at] == u'.') {
        ++at;
        if (at >= format.size() || format[at] != u'*') return std::nullopt;
    }
    if (at < format.size() && format[at] == u'*') {
        counted = true;
        ++at;
        if (isDigit(format, at)) {
            std::optional<int> lengthPosition = readPosition(format, at);
            if (!lengthPosition) return std::nullopt;
            conversion.lengthPosition = *lengthPosition;
        }
        // A positional text takes a positional length, a plain one a plain
        // length. A counted text's length is the argument right before it,
        // as the signature pairs them: the length of another text could send
        // the copy past this one's end.
        if ((conversion.position == 0) != (conversion.lengthPosition == 0)) return std::nullopt;
        if (conversion.position != 0 && conversion.lengthPosition != conversion.position - 1) return std::nullopt;
    }
    if (at >= format.size()) return std::nullopt;
    switch (format[at]) {
        case u's': conversion.spec = counted ? Spec::Counted : Spec::Text; break;
        case u'd': conversion.spec = Spec::Decimal; break;
        case u'u': conversion.spec = Spec::Unsigned; break;
        case u'x': conversion.spec = Spec::Hex; break;
        default: return std::nullopt;
    }
    if (counted && conversion.spec != Spec::Counted) return std::nullopt;
    const bool numeric = conversion.spec == Spec::Decimal || conversion.spec == Spec::Unsigned ||
                         conversion.spec == Spec::Hex;
    if ((conversion.zeroPad || conversion.width > 0) && !numeric) return std::nullopt;
    conversion.size = at + 1 - percent;
    return conversion;
}

// Calls onText(run) for each run of plain text and onConversion(conversion,
// its text) for each conversion, in the order they stand. A '%' that starts
// no known conversion is plain text.
template <typename OnText, typename OnConversion>
void scanFormat(std::u16string_view format, OnText&& onText, OnConversion&& onConversion) {
    std::size_t at = 0;
    while (at < format.size()) {
        std::size_t percent = format.find(u'%', at);
        if (percent == std::u16string_view::npos) percent = format.size();
        if (percent > at) onText(format.substr(at, percent - at));
        if (percent == format.size()) return;
        if (std::optional<Conversion> conversion = parseConversion(format, percent)) {
            onConversion(*conversion, format.substr(percent, conversion->size));
            at = percent + conversion->size;
        } else {
            onText(format.substr(percent, 1));
            at = percent + 1;
        }
    }
}

// The argument numbers a conversion uses. Plain conversions take the next
// arguments in turn; positional ones name theirs and leave the turn alone.
struct ArgumentRefs {
    int length = 0;  // 0: none
    int value = 0;   // 0: none (for "%%")
};

class ArgumentCursor {
public:
    ArgumentRefs take(const Conversion& conversion) {
        ArgumentRefs refs;
        if (conversion.spec == Spec::Percent) return refs;
        if (conversion.spec == Spec::Counted) {
            refs.length = conversion.lengthPosition ? conversion.lengthPosition : next_++;
        }
        refs.value = conversion.position ? conversion.position : next_++;
        next_ = std::min(next_, kBeyondArguments);
        return refs;
    }

private:
    int next_ = 1;
};

ArgKind valueKind(Spec spec) {
    switch (spec) {
        case Spec::Text: return ArgKind::Text;
        case Spec::Counted: return ArgKind::CountedText;
        case Spec::Decimal:
        case Spec::Unsigned:
        case Spec::Hex: return ArgKind::Int;
        case Spec::Percent: break;
    }
    return ArgKind::None;
}

// --- reading the arguments ---------------------------------------------------

// The kinds an English signature lists: "fs" and "fs*" a counted string
// (length, then text), "s" a NUL-terminated text, "i" a 32-bit integer. The
// list ends at the signature's end, at a letter it does not know, or where
// the next argument would not fit.
KindList kindsFromSignature(const char* signature) {
    KindList list;
    for (const char* letter = signature; *letter;) {
        if (letter[0] == 'f' && letter[1] == 's') {
            if (list.count + 2 > kMaxFormatArguments) break;
            list.kinds[static_cast<std::size_t>(list.count++)] = ArgKind::Length;
            list.kinds[static_cast<std::size_t>(list.count++)] = ArgKind::CountedText;
            letter += letter[2] == '*' ? 3 : 2;
        } else if (letter[0] == 's' || letter[0] == 'i') {
            if (list.count + 1 > kMaxFormatArguments) break;
            list.kinds[static_cast<std::size_t>(list.count++)] =
                letter[0] == 's' ? ArgKind::Text : ArgKind::Int;
            ++letter;
        } else {
            break;
        }
    }
    return list;
}

// The kinds the format's own conversions declare. The first conversion to
// name an argument fixes its kind; the list ends before the first argument
// that no conversion names, because an argument of unknown kind cannot be
// stepped over.
KindList kindsFromFormat(std::u16string_view format) {
    std::array<ArgKind, kMaxFormatArguments + 1> declared{};  // by number, 0 unused
    auto declare = [&declared](int number, ArgKind kind) {
        if (number >= 1 && number <= kMaxFormatArguments &&
            declared[static_cast<std::size_t>(number)] == ArgKind::None) {
            declared[static_cast<std::size_t>(number)] = kind;
        }
    };
    ArgumentCursor cursor;
    scanFormat(
        format, [](std::u16string_view) {},
        [&](const Conversion& conversion, std::u16string_view) {
            ArgumentRefs refs = cursor.take(conversion);
            if (refs.length) declare(refs.length, ArgKind::Length);
            if (refs.value) declare(refs.value, valueKind(conversion.spec));
        });
    KindList list;
    while (list.count < kMaxFormatArguments &&
           declared[static_cast<std::size_t>(list.count + 1)] != ArgKind::None) {
        list.kinds[static_cast<std::size_t>(list.count)] =
            declared[static_cast<std::size_t>(list.count + 1)];
        ++list.count;
    }
    return list;
}

void gatherArguments(std::u16string_view format, const char* signature, va_list args,
                     ArgumentList& arguments) {
    KindList kinds = signature ? kindsFromSignature(signature) : kindsFromFormat(format);
    std::va_list ours;  // the caller's list stays where it was
    va_copy(ours, args);
    for (int i = 0; i < kinds.count; ++i) arguments.read(kinds.kinds[static_cast<std::size_t>(i)], ours);
    va_end(ours);
}

// --- writing -----------------------------------------------------------------

// Where the text goes: up to `room` units of a buffer, or, with no buffer,
// nowhere, only counting the units (room is then the largest count).
class Output {
public:
    Output(char16_t* units, std::int64_t room) : units_(units), room_(room) {}

    void put(std::u16string_view text) { putCounted(text.data(), static_cast<std::int64_t>(text.size())); }

    void putCounted(const char16_t* text, std::int64_t length) {
        std::int64_t fits = std::min(length, room_ - used_);
        if (units_) std::copy_n(text, fits, units_ + used_);
        used_ += fits;
        if (fits < length) full_ = true;
    }

    void putTerminated(const char16_t* text) {
        for (; *text; ++text) {
            if (used_ == room_) {
                full_ = true;
                return;
            }
            if (units_) units_[used_] = *text;
            ++used_;
        }
    }

    // Ends the text; a cut never leaves the first half of a surrogate pair
    // behind, which would make the line fail to transcode.
    std::int64_t finish() {
        if (full_ && units_ && used_ > 0 && units_[used_ - 1] >= 0xD800 && units_[used_ - 1] <= 0xDBFF) {
            --used_;
        }
        return used_;
    }

    bool full() const { return full_; }

private:
    char16_t* units_;
    std::int64_t room_;
    std::int64_t used_ = 0;
    bool full_ = false;
};

// A number in the base, at least `width` units wide: blanks before it, or
// zeros after its sign.
template <typename Number>
void putNumber(Output& out, Number value, int base, const Conversion& conversion) {
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    std::u16string_view sign;
    const char* first = digits;
    if (*first == '-') {
        sign = u"-";
        ++first;
    }
    const auto written = static_cast<int>(end - first) + static_cast<int>(sign.size());
    const int padding = std::max(conversion.width - written, 0);
    if (!conversion.zeroPad) {
        for (int i = 0; i < padding; ++i) out.put(u" ");
    }
    out.put(sign);
    if (conversion.zeroPad) {
        for (int i = 0; i < padding; ++i) out.put(u"0");
    }
    char16_t wide[sizeof digits];
    std::copy(first, static_cast<const char*>(end), wide);
    out.put(std::u16string_view(wide, static_cast<std::size_t>(end - first)));
}

void render(std::u16string_view format, const ArgumentList& arguments, Output& out) {
    ArgumentCursor cursor;
    scanFormat(
        format, [&out](std::u16string_view text) { out.put(text); },
        [&](const Conversion& conversion, std::u16string_view asWritten) {
            ArgumentRefs refs = cursor.take(conversion);
            if (conversion.spec == Spec::Percent) {
                out.put(u"%");
                return;
            }
            const Argument* value = arguments.find(refs.value, valueKind(conversion.spec));
            const Argument* length = refs.length ? arguments.find(refs.length, ArgKind::Length) : nullptr;
            if (!value || (refs.length && !length)) {
                out.put(asWritten);
                return;
            }
            switch (conversion.spec) {
                case Spec::Counted:
                    if (value->text && length->integer > 0) out.putCounted(value->text, length->integer);
                    break;
                case Spec::Text: out.putTerminated(value->text ? value->text : u"(null)"); break;
                case Spec::Decimal:
                    putNumber(out, static_cast<std::int32_t>(value->integer), 10, conversion);
                    break;
                case Spec::Unsigned:
                    putNumber(out, static_cast<std::uint32_t>(value->integer), 10, conversion);
                    break;
                case Spec::Hex:
                    putNumber(out, static_cast<std::uint32_t>(value->integer), 16, conversion);
                    break;
                case Spec::Percent: break;
            }
        });
}

}  // namespace

StatusCode formatToBuffer(std::u16string_view format, const char* signature, va_list args,
                          char16_t* buffer, std::int64_t capacity, std::int64_t* outLength) {
    if (outLength) *outLength = 0;
    if (capacity <= 0) return kTextTruncated;  // not even the terminator fits
    if (!buffer) return qx::kMissingObject;

    ArgumentList arguments;
    gatherArguments(format, signature, args, arguments);

    Output out(buffer, capacity - 1);
    render(format, arguments, out);
    std::int64_t length = out.finish();
    buffer[length] = 0;
    if (outLength) *outLength = length;
    return out.full() ? kTextTruncated : 0;
}

StatusCode formatToString(std::u16string_view format, const char* signature, va_list args,
                          std::u16string& out) {
    out.clear();
    ArgumentList arguments;
    gatherArguments(format, signature, args, arguments);

    // Measure, then write into a result allocated once.
    Output counter(nullptr, std::numeric_limits<std::int64_t>::max());
    render(format, arguments, counter);
    if (counter.full()) return qx::kOutOfMemory;
    try {
        out.resize(static_cast<std::size_t>(counter.finish()));
    } catch (const std::bad_alloc&) {
        return qx::kOutOfMemory;
    } catch (const std::length_error&) {
        return qx::kOutOfMemory;
    }
    Output writer(out.data(), static_cast<std::int64_t>(out.size()));
    render(format, arguments, writer);
    return 0;
}

}  // namespace qxrt
