// Throughput and memory of the interpreter on a typical milling program of
// G0/G1/G2/G3 moves. Not run by CI; build with -DVELTRA_BUILD_BENCH=ON and a
// Release build type.
//
// "bytes_per_instruction": growth of the resident memory over a run (the
// instructions, their table and the partly filled last block) divided by the
// line count; the previous iteration's result is released before the run
// starts. BM_ReadAndRun is the whole of `gcode_run --count` in process:
// reading a file, interpreting it and its bounding box.

#include "gcode/milling_machine.h"
#include "gcode/tools/dump.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

namespace {

// Bytes of memory in use by the process (resident set), from /proc.
long long liveBytes() {
    long long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * 4096;
}

}  // namespace

namespace {

// A CAM-like contour program: rapid positioning, plunges, straight cuts and
// arcs by R and by I/J, with line numbers, as the simulation sees them.
// Each group of eight lines is one contour at its own place, so that every
// arc's centre lies on its circle.
gcode::Program typicalProgram(int lines) {
    gcode::Program p;
    p.lines.reserve(lines);
    for (int i = 0; p.lines.size() < lines; ++i) {
        const int contour = i / 8;
        const double x = (contour % 200) * 0.5;
        const double y = (contour % 300) * 0.25;
        switch (i % 8) {
        case 0: p.lines << QStringLiteral("N%1 G0 X%2 Y%3").arg(i).arg(x).arg(y); break;
        case 1: p.lines << QStringLiteral("N%1 G1 Z-1.5 F300").arg(i); break;
        case 2: p.lines << QStringLiteral("N%1 G1 X%2 Y%3 F1200").arg(i).arg(x + 10).arg(y); break;
        case 3: p.lines << QStringLiteral("N%1 G3 X%2 Y%3 R5.").arg(i).arg(x + 15).arg(y + 5); break;
        case 4: p.lines << QStringLiteral("N%1 G1 X%2 Y%3").arg(i).arg(x + 15).arg(y + 15); break;
        case 5: p.lines << QStringLiteral("N%1 G2 X%2 Y%3 I-5. J0.").arg(i).arg(x + 10).arg(y + 20); break;
        case 6: p.lines << QStringLiteral("N%1 G1 X%2 Y%3").arg(i).arg(x).arg(y + 20); break;
        default: p.lines << QStringLiteral("N%1 G0 Z5.").arg(i); break;
        }
    }
    return p;
}

void BM_MillingRun(benchmark::State &state) {
    const gcode::Program program = typicalProgram(static_cast<int>(state.range(0)));
    gcode::MillingMachine machine{gcode::MillingParam{}};
    long long bytes = 0;
    for (auto _ : state) {
        const long long before = liveBytes();
        gcode::ProgramMap map = machine.executeProgramMap(program);
        bytes = liveBytes() - before;
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
    state.counters["bytes_per_instruction"] = static_cast<double>(bytes) / static_cast<double>(state.range(0));
}
BENCHMARK(BM_MillingRun)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_ReadAndRun(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("typical.nc"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the program file");
            return;
        }
        file.write(typicalProgram(static_cast<int>(state.range(0))).lines.join(QLatin1Char('\n')).toUtf8());
    }
    gcode::MillingMachine machine{gcode::MillingParam{}};
    for (auto _ : state) {
        const std::optional<gcode::tools::ProgramFile> file = gcode::tools::ProgramFile::read(path, nullptr);
        const gcode::ProgramMap map = machine.executeProgramMap(file->program());
        benchmark::DoNotOptimize(gcode::VM::boundaryBox(map));
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAndRun)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_BoundaryBox(benchmark::State &state) {
    const gcode::Program program = typicalProgram(static_cast<int>(state.range(0)));
    gcode::MillingMachine machine{gcode::MillingParam{}};
    const gcode::ProgramMap map = machine.executeProgramMap(program);
    for (auto _ : state) {
        benchmark::DoNotOptimize(gcode::VM::boundaryBox(map));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoundaryBox)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Time from a stop request (by another thread, once the run has done the
// given percentage of a 5 M-line program) to the run's return.
void BM_CancelLatency(benchmark::State &state) {
    static const gcode::Program program = typicalProgram(5'000'000);
    const double at = static_cast<double>(state.range(0)) / 100.0;
    gcode::MillingMachine machine{gcode::MillingParam{}};
    double worstMs = 0;
    for (auto _ : state) {
        std::stop_source stop;
        std::atomic<double> progress{0};
        std::chrono::steady_clock::time_point requested;
        std::thread canceller([&] {
            while (progress.load() < at) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            requested = std::chrono::steady_clock::now();
            stop.request_stop();
        });
        try {
            machine.executeProgramMap(program, [&](double p) { progress.store(p); }, stop.get_token());
        } catch (const gcode::RunCancelled &) {
        }
        const auto returned = std::chrono::steady_clock::now();
        progress.store(1.0);
        canceller.join();
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(returned - requested).count());
    }
    state.counters["cancel_ms_worst"] = worstMs;
}
BENCHMARK(BM_CancelLatency)->Arg(25)->Arg(90)->Iterations(3)->Unit(benchmark::kMillisecond);

// The listing of a 180 000-line program with every line's explanation, as
// `gcode_run --explain` writes it: each line is made, written (here: its
// UTF-8 bytes counted) and dropped. "peak_bytes": the most the resident
// memory grew over the listing.
void BM_ExplainListing(benchmark::State &state) {
    const gcode::Program program = typicalProgram(static_cast<int>(state.range(0)));
    const gcode::tools::RunSetup setup;
    long long peak = 0;
    long long written = 0;
    for (auto _ : state) {
        const long long before = liveBytes();
        written = 0;
        const std::optional<QString> failure =
            gcode::tools::dumpProgram(program, setup, true, [&](const QString &line) {
                written += line.toUtf8().size() + 1;
                if ((written & 0xFFFF) < 64) {
                    peak = std::max(peak, liveBytes() - before);
                }
            });
        if (failure) {
            state.SkipWithError(qPrintable(*failure));
            break;
        }
        peak = std::max(peak, liveBytes() - before);
    }
    state.counters["listing_bytes"] = static_cast<double>(written);
    state.counters["peak_bytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_ExplainListing)->Arg(180'000)->Iterations(2)->Unit(benchmark::kMillisecond);

// What the simulation does for the line the user looks at: the run of the
// whole 180 000-line program (instructions only, no explanation), then the
// explanation of that one line.
void BM_RunThenExplainShownLine(benchmark::State &state) {
    const gcode::Program program = typicalProgram(static_cast<int>(state.range(0)));
    gcode::MillingMachine machine{gcode::MillingParam{}};
    double runMs = 0;
    double explainMs = 0;
    long long runBytes = 0;
    for (auto _ : state) {
        const long long before = liveBytes();
        const auto t0 = std::chrono::steady_clock::now();
        const gcode::ProgramMap map = machine.executeProgramMap(program);
        const auto t1 = std::chrono::steady_clock::now();
        runBytes = liveBytes() - before;
        const QStringList shown = map.at(map.size() / 2 + 2).explain();
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(shown.size());
        runMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        explainMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    state.counters["run_ms"] = runMs;
    state.counters["run_bytes"] = static_cast<double>(runBytes);
    state.counters["explain_one_line_ms"] = explainMs;
}
BENCHMARK(BM_RunThenExplainShownLine)->Arg(180'000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
