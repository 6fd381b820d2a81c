// What the grid module's tests share: a scratch directory that cleans itself
// up, file helpers, a task context that keeps what the module records, and a
// way to swap a system call for the length of a test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qx/grid.h"
#include "qx/kernel.h"
#include "tests/support/scratch.h"
#include "runtime/grid/system_calls.h"
#include "runtime/kernel/utf.h"

namespace qxgridtest {

namespace fs = std::filesystem;

// A scratch directory named after the module.
class ScratchDirectory : public zeljixo::testsupport::ScratchDirectory {
public:
    ScratchDirectory() : zeljixo::testsupport::ScratchDirectory("qxegrid") {}
};

using zeljixo::testsupport::contentOf;
using zeljixo::testsupport::writeFile;

struct Recorded {
    std::int64_t severity;
    std::int64_t status;
    std::u16string first;
    std::u16string second;
};

// A task context that keeps every recorded status with its two texts.
struct RecordingContext {
    QxContext context{sizeof(QxContext), nullptr, &RecordingContext::record};
    std::vector<Recorded> recorded;

    static StatusCode record(QxContext* context, std::int64_t severity, std::int64_t status, va_list args) {
        const auto* first = va_arg(args, const char16_t*);
        const auto* second = va_arg(args, const char16_t*);
        reinterpret_cast<RecordingContext*>(context)->recorded.push_back(
            {severity, status, first ? first : u"", second ? second : u""});
        return 0;
    }
};

// Codes cross the interface widened with their sign.
constexpr std::int64_t widened(StatusCode code) { return static_cast<std::int32_t>(code); }

inline std::u16string wide(std::string_view text) { return qxrt::utf8ToUtf16(text); }

// The connect record as the program fills it from the server information.
inline QxGridConnectInfo connectInfoFrom(const QxGridServerInfo& info) {
    QxGridConnectInfo connectInfo{};
    connectInfo.size = sizeof connectInfo;
    std::copy(std::begin(info.connection), std::end(info.connection), connectInfo.connection);
    connectInfo.connectionWord = info.connectionWord;
    connectInfo.user = info.user;
    connectInfo.password = info.password;
    std::copy(std::begin(info.connection80), std::end(info.connection80), connectInfo.connection80);
    std::copy(std::begin(info.connection96), std::end(info.connection96), connectInfo.connection104);
    return connectInfo;
}

// Puts the system-call table back as it was when the test began.
class SystemCallsRestorer {
public:
    SystemCallsRestorer() : saved_(qxgrid::systemCalls()) {}
    ~SystemCallsRestorer() { qxgrid::systemCalls() = saved_; }
    SystemCallsRestorer(const SystemCallsRestorer&) = delete;
    SystemCallsRestorer& operator=(const SystemCallsRestorer&) = delete;

private:
    qxgrid::SystemCalls saved_;
};

}  // namespace qxgridtest
