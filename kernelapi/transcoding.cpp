/*
 * Converts text between UTF-16 and the session's encoding in memory from the caller's pool. Both
 * public functions clear their outputs, answer empty input at once and pass the rest to
 * convertText, which asks the locale service for the session encoding, makes a converter, asks for
 * the size, allocates and converts, in that order. Outputs are set only after success, so any
 * failure leaves them null and zero. A produced buffer is left allocated for the caller.
 */
#include "kernelapi/transcoding.h"

#include <memory>

#include "kernelapi/kernel_pointer.h"
#include "qx/locale.h"

namespace zeljixo {
namespace {

// Room for a NUL of up to four bytes after every converted text.
constexpr std::int64_t kTrailingZeroBytes = 4;

enum class Direction { toSession, toWide };

// Runs when the handle leaves scope, so every return after creation gives the converter back.
// unique_ptr skips the deleter for a null pointer, so a failed creation needs no case here.
struct ReleaseTranscoder {
    void operator()(QxTranscoder* transcoder) const { transcoder->release(transcoder); }
};
using TranscoderHandle = std::unique_ptr<QxTranscoder, ReleaseTranscoder>;

TranscoderHandle createTranscoder(QxLocaleService* service, Direction direction,
                                  std::int32_t encoding, QxContext* taskContext) {
    // The encoding passed is the session's in both directions: an encoder writes it, a decoder
    // reads it.
    auto create =
        direction == Direction::toSession ? service->createEncoder : service->createDecoder;
    return TranscoderHandle(create(service, encoding, 0, taskContext));
}

// Filled only by a successful convertText; byteCount leaves out the zero bytes after the text.
struct Converted {
    void* bytes = nullptr;
    std::int64_t byteCount = 0;
};

// Converts sourceBytes of source between UTF-16 and the session encoding into
// a zero-filled buffer from request's pool, four bytes longer than the
// converter may write.
StatusCode convertText(ConversionContext request, Direction direction, const void* source,
                       std::int64_t sourceBytes, Converted& out) {
    QxLocaleService* service = globalKernel()->localeService;
    std::int32_t encoding = 0;
    if (StatusCode status = service->getSessionEncoding(service, &encoding); status != 0) {
        return status;
    }
    TranscoderHandle transcoder =
        createTranscoder(service, direction, encoding, request.taskContext);
    // Without a converter nothing is produced, and a zero status would read as
    // a produced text.
    if (!transcoder) return qx::kMissingObject;

    const bool toSession = direction == Direction::toSession;
    std::int64_t needed = 0;  // the size query's status does not matter: an unset count stays 0
    service->getConvertedSize(service, toSession ? kEncodingUtf16 : encoding, source, sourceBytes,
                              toSession ? encoding : kEncodingUtf16, &needed);

    // The converter comes first, so that its absence costs no allocation. With needed = 6 the pool
    // is asked for 10 bytes.
    QxPool* pool = request.pool;
    void* buffer = pool->allocate(pool, static_cast<std::uint64_t>(needed + kTrailingZeroBytes),
                                  kPoolZeroFill);
    if (buffer == nullptr) return qx::kOutOfMemory;

    std::int64_t written = 0;
    // The capacity given is needed, not the buffer's full size, so the last four bytes keep the
    // pool's zeros.
    if (StatusCode status =
            transcoder->convert(transcoder.get(), source, sourceBytes, buffer, needed, &written, 0);
        status != 0) {
        // The buffer's address has not left this function yet, so it must be freed here.
        pool->free(pool, buffer);
        return status;
    }
    out = {buffer, written};
    return 0;
}

}  // namespace

StatusCode convertWideToSession(ConversionContext request, const char16_t* text,
                                std::int64_t length, char** outText, std::int32_t* outByteCount) {
    *outText = nullptr;
    *outByteCount = 0;
    if (text == nullptr || length == 0) return 0;
    Converted converted;
    // The length counts UTF-16 units but convertText takes bytes: 5 units become 10.
    const StatusCode status = convertText(request, Direction::toSession, text,
                                          length * std::int64_t{sizeof(char16_t)}, converted);
    if (status != 0) return status;
    *outText = static_cast<char*>(converted.bytes);
    *outByteCount = static_cast<std::int32_t>(converted.byteCount);
    return 0;
}

StatusCode convertSessionToWide(ConversionContext request, const char* bytes,
                                std::int32_t byteCount, char16_t** outText,
                                std::int64_t* outUnitCount) {
    *outText = nullptr;
    *outUnitCount = 0;
    if (bytes == nullptr || byteCount == 0) return 0;
    Converted converted;
    const StatusCode status = convertText(request, Direction::toWide, bytes, byteCount, converted);
    if (status != 0) return status;
    *outText = static_cast<char16_t*>(converted.bytes);
    *outUnitCount = converted.byteCount / std::int64_t{sizeof(char16_t)};
    return 0;
}

}  // namespace zeljixo
