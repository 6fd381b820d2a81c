/*
 * Asks for a password at the console and returns it as wide text in the caller's buffer.
 * promptPassword fetches the prompt's message, converts it for the session and writes it, reads
 * one line with echo suppressed, then converts the bytes back and copies what fits. The memory the
 * conversions hand out goes back to the request's pool when PromptState is destroyed, on success
 * and failure alike.
 */
#include "qxext/src/password_prompt.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "kernelapi/kernel_calls.h"
#include "kernelapi/log_line.h"
#include "kernelapi/transcoding.h"
#include "platform/platform.h"
#include "qxext/src/hosted_main.h"

namespace zeljixo {
namespace {

constexpr std::int64_t kPromptCapacity = 256;
constexpr std::size_t kInputBytes = 256;
// After Enter the console moves on to the next line.
constexpr std::string_view kLineEnd = "\n\r";

struct PromptState {
    const JobRequest& request;
    char* promptBytes = nullptr;
    char16_t* typedText = nullptr;

    ~PromptState() {
        for (void* memory : {static_cast<void*>(promptBytes), static_cast<void*>(typedText)})
            if (memory != nullptr) request.pool->free(request.pool, memory);
    }
};

StatusCode failed(const JobRequest& request, StatusCode status) {
    logCode(request.logger, kLevelError, kFrontEndSourcePath, status);
    return status;
}

// The typed line: the bytes read up to the first CR or LF. A prompt that
// could not be written reads nothing.
std::string_view readTypedLine(std::string_view prompt, std::span<char> input) {
    if (!platform::writeStandardOutput(prompt)) return {};
    std::optional<std::size_t> got;
    {
        // noEcho lives just for the read: the inner scope destroys it before the line end is
        // written.
        platform::EchoSuppression noEcho;
        got = platform::readStandardInput(input);
    }
    // A failed read gives the same empty view as an empty line, so promptPassword goes on and
    // reports no error for it.
    if (!got) return {};
    const std::string_view read(input.data(), *got);
    platform::writeStandardOutput(kLineEnd);
    return read.substr(0, std::min(read.find_first_of("\r\n"), read.size()));
}

}  // namespace

StatusCode promptPassword(RequestRecord* record, char16_t* buffer, std::int64_t* count,
                          MessageCode prompt) {
    const JobRequest& request = record->jobRequest;
    const ConversionContext conversion{request.pool, request.taskContext};
    // The buffer needs room for at least one unit. Emptying it first means that a failing return
    // leaves no earlier text in it.
    buffer[0] = 0;

    std::array<char16_t, kPromptCapacity> promptText{};
    std::int64_t promptLength = 0;
    if (const StatusCode status = getKernelMessageText(nullptr, prompt, promptText.data(),
                                                       kPromptCapacity, &promptLength);
        status != 0)
        return failed(request, status);

    PromptState state{request};
    std::int32_t promptByteCount = 0;
    if (const StatusCode status = convertWideToSession(conversion, promptText.data(), promptLength,
                                                       &state.promptBytes, &promptByteCount);
        status != 0) {
        *count = 0;
        return failed(request, status);
    }

    std::array<char, kInputBytes> input{};
    const std::string_view promptView =
        state.promptBytes ? std::string_view(state.promptBytes) : std::string_view();
    // typed points into input, so input must outlive the conversion below.
    const std::string_view typed = readTypedLine(promptView, input);

    std::int64_t typedLength = 0;
    if (const StatusCode status =
            convertSessionToWide(conversion, typed.data(), static_cast<std::int32_t>(typed.size()),
                                 &state.typedText, &typedLength);
        status != 0) {
        *count = 0;
        return failed(request, status);
    }
    // On entry *count is the buffer's size including the terminator, on return the length kept.
    // With *count = 9 and 12 units typed, 8 are copied, buffer[8] becomes 0 and *count becomes 8;
    // the cut is not reported.
    const std::int64_t kept = std::min(*count - 1, typedLength);
    if (kept > 0) std::copy_n(state.typedText, kept, buffer);
    buffer[std::max<std::int64_t>(kept, 0)] = 0;
    *count = std::max<std::int64_t>(kept, 0);
    return 0;
}

}  // namespace zeljixo
