// The converters of the locale service on POSIX: iconv.
#include <iconv.h>

#include <array>
#include <cerrno>

#include "runtime/kernel/locale/locale_service.h"

namespace qxrt {

// The POSIX form of the state behind IconvConverter. An iconv handle carries shift state between
// calls, so two conversions must not run on it at once.
struct ConverterState {
    iconv_t handle;
};

namespace {

// E2BIG means the output is full. Other errors, such as EILSEQ for a bad sequence or EINVAL for
// one cut off at the end, count as invalid text.
StatusCode statusOfIconvError(int error) {
    return error == E2BIG ? kConversionNoRoom : kConversionInvalid;
}

// iconv takes its input through a non-const pointer although it only reads the bytes.
char* asChars(const std::byte* bytes) { return const_cast<char*>(reinterpret_cast<const char*>(bytes)); }

}  // namespace

std::optional<IconvConverter> IconvConverter::open(const char* from, const char* to) {
    // iconv_open takes the target first, the reverse of this method's parameters.
    iconv_t handle = iconv_open(to, from);
    if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    return IconvConverter(new ConverterState{handle});
}

void ConverterStateRelease::operator()(ConverterState* state) const {
    // The handle is read from the state, so it is closed before the state is freed.
    iconv_close(state->handle);
    delete state;
}

IconvConverter::Result IconvConverter::convert(std::span<const std::byte> input,
                                               std::span<std::byte> output) {
    // Returns to the initial shift state, which an earlier or failed call may have left.
    iconv(state_->handle, nullptr, nullptr, nullptr, nullptr);
    char* in = asChars(input.data());
    std::size_t inLeft = input.size();
    char* out = reinterpret_cast<char*>(output.data());
    std::size_t outLeft = output.size();
    StatusCode status = 0;
    // The second call writes any closing shift sequence and is skipped when the first fails, so
    // errno belongs to the call that failed.
    if (iconv(state_->handle, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(state_->handle, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        status = statusOfIconvError(errno);
    }
    // On failure too, the count covers the bytes already written.
    return {status, output.size() - outLeft};
}

IconvConverter::Result IconvConverter::measure(std::span<const std::byte> input) {
    iconv(state_->handle, nullptr, nullptr, nullptr, nullptr);
    char* in = asChars(input.data());
    std::size_t inLeft = input.size();
    std::size_t total = 0;
    std::array<char, 1024> scratch;
    // Round one converts the text, round two closes the shift state; each
    // repeats while the scratch space runs full.
    for (int round = 0; round < 2; ++round) {
        // iconv advances the input itself, so each pass resumes where the last stopped: 3000 ASCII
        // bytes to UTF-16LE take five full passes and one of 880, in total 6000.
        for (;;) {
            char* out = scratch.data();
            std::size_t outLeft = scratch.size();
            const std::size_t result = round == 0 ? iconv(state_->handle, &in, &inLeft, &out, &outLeft)
                                                  : iconv(state_->handle, nullptr, nullptr, &out, &outLeft);
            // Added before the result is examined, because a pass that ends in E2BIG has also
            // produced output.
            total += scratch.size() - outLeft;
            if (result != static_cast<std::size_t>(-1)) break;
            if (errno != E2BIG) return {kConversionInvalid, total};
        }
    }
    return {0, total};
}

}  // namespace qxrt
