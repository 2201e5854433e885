// Analysis of generated programs: 10 000 lines (target 5 ms) and 2 M lines
// of about 32 characters, 64 MiB as UTF-16 (target 1 s).
#include "gtools/gcode_analyser.h"

#include <benchmark/benchmark.h>

using namespace gtools;

namespace {

std::vector<code_editor::FileLine> _program(int lineCount)
{
    std::vector<code_editor::FileLine> lines;
    lines.reserve(size_t(lineCount));
    for (int i = 0; i < lineCount; ++i) {
        if (i % 5000 == 0)
            lines.emplace_back(QStringLiteral("O%1 (PART %1)").arg(i / 5000 + 1000));
        else
            lines.emplace_back(QStringLiteral("N%1 G1 X%2.5 Y-%3 F200. (C) T%4").arg(i).arg(i % 97).arg(i % 13).arg(i % 7));
    }
    return lines;
}

void BM_Analysis(benchmark::State& state)
{
    const auto lines = _program(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GCodeAnalyser::analysis(0, lines));
}
BENCHMARK(BM_Analysis)->Arg(10'000)->Arg(2'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
