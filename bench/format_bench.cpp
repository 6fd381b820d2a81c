// The kernel's formatter on a log line's hot path: the finished-job line of
// the grid job service, seven counted strings, as its English text and
// signature give it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/kernel/kernel_parts.h"

namespace {

// Times one line layout through two kernel entry points, one that fills a caller's buffer and one
// that fills a string. Each benchmark passes the same seven fields as pairs of length and pointer
// to a variadic wrapper, which opens the argument list, adds the shared text and signature, and
// returns the formatter's status. The pairs must follow the order of the conversions in the text,
// since the compiler checks neither number nor type of variadic arguments.
constexpr std::u16string_view kFinishedJob =
    u"  %*s (%*s) is Finished:  Submitted: %*s, Started: %*s on Host %*s, Ended: %*s, RC:%*s";
// Fourteen letters for fourteen arguments: each of the seven %*s takes two, a length and then a
// pointer.
constexpr const char* kFinishedJobSignature = "fsfsfsfsfsfsfs";

constexpr std::u16string_view kJob = u"job42";
constexpr std::u16string_view kServer = u"SASApp1";
constexpr std::u16string_view kSubmitted = u"18DEC2026:21:20:19";
constexpr std::u16string_view kStarted = u"18DEC2026:21:20:25";
constexpr std::u16string_view kHost = u"node3.grid.example";
constexpr std::u16string_view kEnded = u"18DEC2026:21:22:01";
constexpr std::u16string_view kReturnCode = u"0";

StatusCode toBuffer(char16_t* buffer, std::int64_t capacity, std::int64_t* length, ...) {
    va_list args;
    va_start(args, length);
    StatusCode status = qxrt::formatToBuffer(kFinishedJob, kFinishedJobSignature, args, buffer, capacity, length);
    va_end(args);
    return status;
}

// The string comes as a pointer because va_start must not be given a parameter of reference type.
StatusCode toString(std::u16string* out, ...) {
    va_list args;
    va_start(args, out);
    StatusCode status = qxrt::formatToString(kFinishedJob, kFinishedJobSignature, args, *out);
    va_end(args);
    return status;
}

// A variadic argument is not converted to an expected type, so the cast settles that each length
// travels as a signed 64-bit value.
std::int64_t size(std::u16string_view text) { return static_cast<std::int64_t>(text.size()); }

void FormatFinishedJobToBuffer(benchmark::State& state) {
    // These fields give a line of 150 characters, well inside the 512.
    std::array<char16_t, 512> buffer;
    std::int64_t length = 0;
    for (auto _ : state) {
        StatusCode status = toBuffer(buffer.data(), static_cast<std::int64_t>(buffer.size()), &length, size(kJob),
                                     kJob.data(), size(kServer), kServer.data(), size(kSubmitted), kSubmitted.data(),
                                     size(kStarted), kStarted.data(), size(kHost), kHost.data(), size(kEnded),
                                     kEnded.data(), size(kReturnCode), kReturnCode.data());
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Tested once after the loop, so that it adds nothing to the measured time. A length still at
    // its initial 0 turns the run into an error instead of a fast result.
    if (length == 0) state.SkipWithError("nothing formatted");
}
BENCHMARK(FormatFinishedJobToBuffer);

// The same into a fresh string each time: one allocation per line.
void FormatFinishedJobToString(benchmark::State& state) {
    for (auto _ : state) {
        std::u16string out;
        StatusCode status = toString(&out, size(kJob), kJob.data(), size(kServer), kServer.data(), size(kSubmitted),
                                     kSubmitted.data(), size(kStarted), kStarted.data(), size(kHost), kHost.data(),
                                     size(kEnded), kEnded.data(), size(kReturnCode), kReturnCode.data());
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(FormatFinishedJobToString);

}  // namespace
