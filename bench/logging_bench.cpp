// The logging system on a log line's path: a level test that fails, and a
// line made by code and handed to logMessage, once to an appender whose
// filter turns it away and once to one that writes it to a sink that
// discards the bytes (layout and encoding included).
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/kernel/logging/logging_appender.h"
#include "runtime/kernel/logging/logging_system.h"

namespace {

// The grid job service's exit trace, 91/80, as the kernel's formatter makes it.
constexpr std::int64_t kExitTrace = static_cast<std::int32_t>(0x82FFD850u);
constexpr std::u16string_view kExitTraceText = u"qxejixo.dispJobInfo: Exit, status=0x%x";

class NullSink : public qxrt::LogSink {
public:
    void write(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

std::string configurationWith(const char* filter) {
    return std::string("<configuration><appender name='a' class='ConsoleAppender'><layout>"
                       "<param name='ConversionPattern' value='%6p:%m'/></layout>") +
           filter + "</appender><root><level value='INFO'/><appender-ref ref='a'/></root></configuration>";
}

struct TextSource : LoggingConfigSource {
    explicit TextSource(std::string text) : LoggingConfigSource{&kRoutines, {}}, xml(std::move(text)) {}
    static StatusCode open(LoggingConfigSource*) { return 0; }
    static StatusCode describe(LoggingConfigSource*, void*, void*, void*, void*, std::int32_t* kind) {
        *kind = kConfigKindXml;
        return 0;
    }
    static StatusCode get(LoggingConfigSource* source, const char** text, std::int64_t* length) {
        const std::string& xml = static_cast<TextSource*>(source)->xml;
        *text = xml.data();
        *length = static_cast<std::int64_t>(xml.size());
        return 0;
    }
    static constexpr LoggingConfigRoutines kRoutines{&open, &describe, &get, nullptr};
    std::string xml;
};

// A logging system alone, its code texts made by the kernel's formatter.
class BenchLogging {
public:
    explicit BenchLogging(const char* filter) {
        qxrt::LoggingServices services;
        services.formatCode = [](std::int64_t, va_list args, std::u16string& out) {
            return qxrt::formatToString(kExitTraceText, nullptr, args, out);
        };
        services.console = &sink_;
        services.codeset = "UTF-8";
        system_ = qxrt::createLoggingSystemWith(std::move(services));
        TextSource source(configurationWith(filter));
        system_->configure(system_, &source);
        logger_ = system_->getLogger(system_, u"App.Grid.Scan", 13);
    }
    ~BenchLogging() { qxrt::destroyLoggingSystem(system_); }

    QxLogger* logger() const { return logger_; }

private:
    NullSink sink_;
    QxLoggingSystem* system_ = nullptr;
    QxLogger* logger_ = nullptr;
};

QxLogMessage* formatByCode(QxLogger* logger, std::int64_t code, ...) {
    va_list args;
    va_start(args, code);
    QxLogMessage* message = logger->ops->formatByCode(logger, code, args);
    va_end(args);
    return message;
}

// The caller's level test: the logger's own level, else its inherited level.
bool passesLevelTest(const QxLogger* logger, std::int32_t level) {
    const std::int32_t set = logger->ownLevel != 0 ? logger->ownLevel : logger->inheritedLevel;
    return set != 0 ? set <= level : logger->ops->isEnabledFor(const_cast<QxLogger*>(logger), level) != 0;
}

void LevelTestFails(benchmark::State& state) {
    BenchLogging logging("");
    QxLogger* logger = logging.logger();  // inherits INFO from the root
    for (auto _ : state) {
        benchmark::DoNotOptimize(logger);
        bool passes = passesLevelTest(logger, kLevelDebug);
        benchmark::DoNotOptimize(passes);
    }
}
BENCHMARK(LevelTestFails);

// Only the root has a level: isEnabledFor walks the three loggers above to it.
void IsEnabledForFalse(benchmark::State& state) {
    BenchLogging logging("");
    QxLogger* logger = logging.logger();
    for (auto _ : state) {
        benchmark::DoNotOptimize(logger);
        std::uint8_t enabled = logger->ops->isEnabledFor(logger, kLevelDebug);
        benchmark::DoNotOptimize(enabled);
    }
}
BENCHMARK(IsEnabledForFalse);

// A line made by code and handed to logMessage, through an appender with the
// given filters: one that turns the line away, or none, so that the line is
// laid out, encoded and handed to the sink.
void FormatByCodeAndLog(benchmark::State& state, const char* filter) {
    BenchLogging logging(filter);
    QxLogger* logger = logging.logger();
    for (auto _ : state) {
        QxLogMessage* message = formatByCode(logger, kExitTrace, 0x82FFD820u);
        logger->ops->logMessage(logger, kLevelWarn, 0, 0, 0, u"412", u"qxext/src/qxejixo", kLogMessageKind,
                                nullptr, message);
    }
}
BENCHMARK_CAPTURE(FormatByCodeAndLog, ToDeniedAppender, "<filter class='DenyAllFilter'/>");
BENCHMARK_CAPTURE(FormatByCodeAndLog, ToNullSink, "");

}  // namespace
