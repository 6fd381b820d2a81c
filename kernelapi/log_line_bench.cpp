// The cost of a log call whose level test fails: what every disabled trace
// line of the system pays.
#include <benchmark/benchmark.h>

#include "kernelapi/log_line.h"

namespace {

QxLogMessage* neverFormatByCode(QxLogger*, std::int64_t, va_list) { return nullptr; }

void failingLogCall(benchmark::State& state) {
    QxLoggerOps ops{};
    ops.structSize = sizeof(ops);
    ops.formatByCode = &neverFormatByCode;
    QxLogger logger{&ops, /*ownLevel=*/kLevelWarn, 0};
    QxLogger* target = &logger;
    for (auto _ : state) {
        benchmark::DoNotOptimize(target);
        zeljixo::logCode(target, kLevelTrace, u"qxext/src/qxejixo", qx::gridMessage(65),
                         std::int64_t{4}, u"grid");
    }
}
BENCHMARK(failingLogCall);

}  // namespace

BENCHMARK_MAIN();
