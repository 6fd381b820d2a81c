// Helpers for the kernel's tests: a booted kernel for the length of a test,
// environment variables set for a scope, and UTF-16 texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "qx/kernel.h"
#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/utf.h"

// BootedKernel passes the capacity of text in textLength and, after a failed boot, reads the
// length of the failure text from it.
extern "C" QxKernel* qxBoot(std::int64_t argumentCount, char** argumentVector, char* text,
                            std::int64_t* textLength);

namespace qxtest {

// Sets (or, with nullopt, unsets) a variable and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied before the change, since setenv and unsetenv can invalidate the
    // pointer that getenv gave. A variable that was not set leaves old_ without a value, which
    // tells the destructor to unset it rather than set it to an empty text.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    // A copy would put the old value back a second time, perhaps over a later change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A kernel booted for one test and terminated at its end.
class BootedKernel {
public:
    // vector_ points into the strings of words_, so words_ must not change once the pointers are
    // taken. With the default argument vector_ holds two entries, the word and the closing null,
    // while qxBoot is given a count of 1.
    explicit BootedKernel(std::vector<std::string> arguments = {"zeljixo"}) : words_(std::move(arguments)) {
        for (std::string& word : words_) vector_.push_back(word.data());
        vector_.push_back(nullptr);
        char text[256] = {};
        std::int64_t length = sizeof text;
        kernel_ = qxBoot(static_cast<std::int64_t>(words_.size()), vector_.data(), text, &length);
        // ADD_FAILURE marks the test as failed but does not stop it, so after a failed boot get()
        // returns null and operator-> must not be used.
        if (!kernel_) ADD_FAILURE() << "qxBoot failed: " << std::string(text, static_cast<std::size_t>(length));
    }
    ~BootedKernel() {
        if (kernel_) kernel_->terminate(kernel_);
    }
    // A copy would terminate the same kernel twice, and its vector_ would still point into the
    // words_ of the first object.
    BootedKernel(const BootedKernel&) = delete;
    BootedKernel& operator=(const BootedKernel&) = delete;

    QxKernel* operator->() const { return kernel_; }
    QxKernel* get() const { return kernel_; }
    char** vector() { return vector_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> vector_;
    QxKernel* kernel_ = nullptr;
};

// Calls a va_list operation with C variadic arguments.
inline StatusCode getMessageText(QxContext* context, std::int64_t code, char16_t* buffer,
                                 std::int64_t capacity, std::int64_t* length, ...) {
    va_list args;
    va_start(args, length);
    // The compiler cannot check the variadic arguments and gives them only the default promotions:
    // a plain int is not widened to 64 bits, so a test must pass each one in the type that its
    // conversion reads.
    const StatusCode status = context->getMessageText(context, code, buffer, capacity, length, args);
    va_end(args);
    return status;
}

inline StatusCode recordStatus(QxContext* context, std::int64_t severity, std::int64_t status, ...) {
    va_list args;
    va_start(args, status);
    const StatusCode result = context->recordStatus(context, severity, status, args);
    va_end(args);
    return result;
}

inline StatusCode formatMessage(QxKernel* kernel, std::int64_t code, char16_t* buffer, std::int64_t capacity,
                                std::int64_t* length, ...) {
    va_list args;
    va_start(args, length);
    // The object is read through the kernel's defaultMessageObject pointer at each call;
    // formatString passes a null object instead, as its format comes with the call.
    const QxObjectBlock object{*kernel->defaultMessageObject, 0};
    const StatusCode status = kernel->formatMessage(kernel, &object, code, buffer, capacity, length, args);
    va_end(args);
    return status;
}

inline StatusCode formatString(QxKernel* kernel, const char16_t* format, std::int64_t formatLength,
                               char16_t* buffer, std::int64_t capacity, std::int64_t* length, ...) {
    va_list args;
    va_start(args, length);
    const QxObjectBlock object{nullptr, 0};
    const StatusCode status =
        kernel->formatString(kernel, &object, format, formatLength, buffer, capacity, length, 0, args);
    va_end(args);
    return status;
}

// Codes cross the interface widened with their sign, as the program passes them.
constexpr std::int64_t widened(StatusCode code) { return static_cast<std::int32_t>(code); }

inline std::string narrow(std::u16string_view text) { return qxrt::utf16ToUtf8(text); }

inline std::string textOf(const qxrt::RecordedStatus& recorded) { return narrow(recorded.text); }

}  // namespace qxtest
