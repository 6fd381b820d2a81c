// The kernel's locale service: the session encoding, transcoders between it and
// UTF-16, the locale name and the date-time formatter.
#include <algorithm>
#include <cstdarg>
#include <new>
#include <string>

#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/locale/locale_service.h"

namespace qxrt {

namespace {

// Fills the operation tables through which callers reach the session encoding, conversion sizes,
// transcoders, the locale name and the date-time formatter. LocaleService and Transcoder derive
// from their tables, so the table pointer that a caller passes back is cast down to reach the
// state behind it: the encoding registry or an open converter. An encoding id goes through the
// registry to an iconv name, and a pair of names opens a converter. Sizing opens a converter of
// its own, so it leaves no state in a transcoder.
class LocaleService : public QxLocaleService {
public:
    LocaleService();
    static LocaleService& of(QxLocaleService* service) { return static_cast<LocaleService&>(*service); }

    EncodingRegistry registry;
};

// The converter is opened before this object is made, so a Transcoder holds one from construction
// to release.
struct Transcoder : QxTranscoder {
    explicit Transcoder(IconvConverter&& opened);
    IconvConverter converter;
};

std::span<const std::byte> bytesOf(const void* data, std::int64_t count) {
    // A negative count would become a huge length here, so callers check the sign first.
    return {static_cast<const std::byte*>(data), static_cast<std::size_t>(count)};
}

// Each char becomes one UTF-16 unit, which is right for ASCII only.
std::u16string widenAscii(std::string_view text) { return {text.begin(), text.end()}; }

// The context keeps the status with its arguments for the logging system's
// flushMessages; codes cross widened with their sign, as every caller does.
void recordStatusWith(QxContext* context, StatusCode status, ...) {
    va_list args;
    va_start(args, status);
    // As an int32_t, 0x803FC0A5 is negative, so it arrives as 0xFFFFFFFF803FC0A5.
    context->recordStatus(context, 4, static_cast<std::int32_t>(status), args);
    va_end(args);
}

void recordNoConverter(QxContext* context, const std::string& from, const std::string& to) {
    if (context == nullptr || context->recordStatus == nullptr) return;
    // The recorded arguments point into these two strings, so a context that keeps the text must
    // copy it before it returns.
    const std::u16string fromText = widenAscii(from);
    const std::u16string toText = widenAscii(to);
    recordStatusWith(context, kNoConverter, fromText.c_str(), toText.c_str());
}

std::string encodingLabel(const EncodingRegistry& registry, std::int32_t id) {
    const char* name = registry.iconvName(id);
    // An id without a name still gets a readable label: 777 gives "encoding 777".
    return name != nullptr ? std::string(name) : "encoding " + std::to_string(id);
}

QxTranscoder* makeTranscoder(LocaleService& service, std::int32_t from, std::int32_t to,
                             QxContext* context) {
    const char* fromName = service.registry.iconvName(from);
    const char* toName = service.registry.iconvName(to);
    std::optional<IconvConverter> converter;
    if (fromName != nullptr && toName != nullptr) converter = IconvConverter::open(fromName, toName);
    // Empty both for an id without a name and for a pair that iconv cannot open, so the two
    // failures are reported alike.
    if (!converter) {
        recordNoConverter(context, encodingLabel(service.registry, from), encodingLabel(service.registry, to));
        return nullptr;
    }
    return new (std::nothrow) Transcoder(std::move(*converter));
}

// --- the operation tables ---------------------------------------------------

StatusCode convert(QxTranscoder* transcoder, const void* source, std::int64_t sourceBytes, void* buffer,
                   std::int64_t capacity, std::int64_t* outBytes, std::int64_t) {
    // Zeroed before the checks, so a failing return leaves 0 and not a stale count.
    if (outBytes != nullptr) *outBytes = 0;
    if (sourceBytes < 0 || capacity < 0) return kConversionInvalid;
    // A null pointer is accepted only together with a count of 0.
    if ((source == nullptr && sourceBytes > 0) || (buffer == nullptr && capacity > 0)) return qx::kMissingObject;
    auto& converter = static_cast<Transcoder*>(transcoder)->converter;
    const auto result = converter.convert(bytesOf(source, sourceBytes),
                                          {static_cast<std::byte*>(buffer), static_cast<std::size_t>(capacity)});
    if (result.status != 0) return result.status;
    if (outBytes != nullptr) *outBytes = static_cast<std::int64_t>(result.bytes);
    return 0;
}

// The cast names the type that makeTranscoder allocated, so the converter goes with the object.
void releaseTranscoder(QxTranscoder* transcoder) { delete static_cast<Transcoder*>(transcoder); }

// The codeset is looked up anew at each call, and the lookup may add an id to the registry. A
// codeset that iconv cannot handle falls back to UTF-8.
StatusCode getSessionEncoding(QxLocaleService* service, std::int32_t* encoding) {
    if (encoding == nullptr) return qx::kMissingObject;
    *encoding = LocaleService::of(service).registry.idForCodeset(sessionCodeset()).value_or(kEncodingUtf8);
    return 0;
}

StatusCode getConvertedSize(QxLocaleService* service, std::int32_t from, const void* source,
                            std::int64_t sourceBytes, std::int32_t to, std::int64_t* bytesNeeded) {
    if (bytesNeeded == nullptr || (source == nullptr && sourceBytes > 0)) return qx::kMissingObject;
    if (sourceBytes < 0) return kConversionInvalid;
    auto& registry = LocaleService::of(service).registry;
    const char* fromName = registry.iconvName(from);
    const char* toName = registry.iconvName(to);
    if (fromName == nullptr || toName == nullptr) return kNoConverter;
    // Tested after the names, so an unknown id fails even when both sides are equal. The text
    // itself is not read on this path.
    if (from == to) {
        *bytesNeeded = sourceBytes;
        return 0;
    }
    auto converter = IconvConverter::open(fromName, toName);
    if (!converter) return kNoConverter;
    const auto result = converter->measure(bytesOf(source, sourceBytes));
    // Returns before *bytesNeeded is written, so the caller's value survives a failure; convert
    // zeroes its count instead.
    if (result.status != 0) return result.status;
    *bytesNeeded = static_cast<std::int64_t>(result.bytes);
    return 0;
}

QxTranscoder* createEncoder(QxLocaleService* service, std::int32_t encoding, std::int64_t, QxContext* context) {
    return makeTranscoder(LocaleService::of(service), kEncodingUtf16, encoding, context);
}

QxTranscoder* createDecoder(QxLocaleService* service, std::int32_t encoding, std::int64_t, QxContext* context) {
    return makeTranscoder(LocaleService::of(service), encoding, kEncodingUtf16, context);
}

// The name is cut to the capacity, its terminator included.
StatusCode getLocaleName(QxLocaleService*, char16_t* buffer, std::int64_t* length) {
    if (length == nullptr) return qx::kMissingObject;
    // *length brings the capacity in and takes the count out, both in char16_t units.
    const std::int64_t capacity = buffer != nullptr ? *length : 0;
    const std::u16string name = widenAscii(sessionLocaleName());
    // One unit is kept for the terminator: "en_US" with capacity 4 gives min(5, 3) = 3, hence
    // "en_". Capacity 0 gives a count of 0, not the length needed.
    const std::int64_t count = capacity > 0 ? std::min<std::int64_t>(static_cast<std::int64_t>(name.size()), capacity - 1) : 0;
    if (capacity > 0) {
        std::copy_n(name.begin(), count, buffer);
        buffer[count] = u'\0';
    }
    *length = count;
    return 0;
}

// The one format the system uses does not depend on the locale.
QxDateTimeFormatter* createDateTimeFormatter(QxLocaleService*, const char16_t*, std::int64_t) {
    return createKernelDateTimeFormatter();
}

// Filled by position, so the order must match the fields of QxLocaleService. The constructors
// below copy the tables into their objects.
constexpr QxLocaleService kLocaleServiceOps{sizeof(QxLocaleService), &getSessionEncoding, &getConvertedSize,
                                            &createEncoder,          &createDecoder,      &getLocaleName,
                                            &createDateTimeFormatter};
constexpr QxTranscoder kTranscoderOps{sizeof(QxTranscoder), &convert, &releaseTranscoder};

LocaleService::LocaleService() : QxLocaleService(kLocaleServiceOps) {}

Transcoder::Transcoder(IconvConverter&& opened) : QxTranscoder(kTranscoderOps), converter(std::move(opened)) {}

}  // namespace

QxLocaleService* createLocaleService(QxKernel*) { return new (std::nothrow) LocaleService(); }

void destroyLocaleService(QxLocaleService* service) { delete static_cast<LocaleService*>(service); }

}  // namespace qxrt
