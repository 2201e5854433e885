// Targets: a template producing 10 000 lines from a loop renders in 50 ms or
// less; a 1 000-line template parses in 5 ms or less.

#include "templating/template_evaluator.h"

#include <benchmark/benchmark.h>

using namespace templating;

static void BM_Render10000Lines(benchmark::State &state) {
    const QStringList code{QStringLiteral("{% for i in range(10000) %}"),
                           QStringLiteral("N{{ loop.index * 10 }} G1 X{{ (i * 0.5)|round(3) }} Y{{ i % 7 }} F{{ feed }}"),
                           QStringLiteral("{% endfor %}")};
    Variable feed;
    feed.name = QStringLiteral("feed");
    feed.type = VariableType::int_;
    feed.value = QStringLiteral("1200");
    // Built once outside the timed loop, so the figure covers _compute() and not the setup.
    const TemplateEvaluator e({}, code, std::nullopt, {feed});
    for (auto _ : state) {
        QStringList lines = e._compute();
        // Keeps the compiler from dropping a result nobody reads.
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_Render10000Lines)->Unit(benchmark::kMillisecond);

static void BM_Parse1000Lines(benchmark::State &state) {
    QStringList lines;
    // Four lines make one block: case 0 opens the if, case 2 holds its else and case 3 closes it.
    // 1000 lines give 250 complete blocks; a count that is not a multiple of 4 would leave the
    // last if open.
    for (int i = 0; i < 1000; ++i) {
        switch (i % 4) {
        case 0: lines << QStringLiteral("{% if x > %1 %}").arg(i); break;
        case 1: lines << QStringLiteral("N%1 G1 X{{ x * %1|round(2) }} Y{{ 'abc'|upper }}").arg(i); break;
        case 2: lines << QStringLiteral("{% else %}{# comment %1 #}").arg(i); break;
        default: lines << QStringLiteral("N%1 G0 Z{{ z ~ '.5' }}{% endif %}").arg(i);
        }
    }
    const QString source = lines.join(QLatin1Char('\n'));
    // Made ahead of the loop, like the source text, so parsing alone is timed.
    const templating::jinja::Environment env;
    for (auto _ : state) {
        auto ast = env.parse(source);
        benchmark::DoNotOptimize(ast);
    }
}
BENCHMARK(BM_Parse1000Lines)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
