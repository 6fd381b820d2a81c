// Fuzz target of the logging configuration: the input is the XML text that
// LOGCONFIGLOC names. Reading it must never crash or overrun, a document that
// reads must either be refused with a reason or give appenders that write a
// line of every level. File appenders write to /dev/null whatever the text
// names, so that the target makes no files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/kernel/logging/log_config.h"
#include "runtime/kernel/logging/logging_appender.h"
#include "runtime/kernel/logging/logging_setup.h"
#include "runtime/kernel/logging/logging_text.h"

namespace {

using namespace qxrt;

void check(bool condition) {
    if (!condition) std::abort();
}

class NullSink : public LogSink {
public:
    void write(std::string_view bytes) override { written += bytes.size(); }
    std::size_t written = 0;
};

void keepFilesAway(LogConfigDocument& document) {
    for (AppenderSpec& appender : document.appenders) {
        for (ConfigParam& param : appender.params) {
            if (equalsIgnoringCase(param.name, "FileName")) param.value = "/dev/null";
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto document = parseLogConfig(xml, error);
    if (!document) {
        check(!error.empty());
        return 0;
    }
    keepFilesAway(*document);
    NullSink console;
    NullSink diagnostics;
    auto setup = buildLoggingSetup(*document, console, diagnostics, error);
    if (!setup) {
        check(!error.empty());
        return 0;
    }
    static OutputEncoder encoder("UTF-8");
    const LogValues values{{u"JobID", u"42"}};
    for (const auto& appender : setup->appenders) {
        for (std::int32_t level = 2; level <= 7; ++level) {
            const LogEvent event{level, u"App.Grid", u"a line", &values, {1700000000, 5}};
            appender->append(event, encoder);
        }
    }
    check(diagnostics.written == 0);
    return 0;
}
