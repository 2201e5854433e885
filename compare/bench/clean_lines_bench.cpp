// Cleaning both documents of a whole-file comparison, as leaving or closing
// a compare tab does, on the window's thread: BM_CleanAlignedDocuments/
// <size>/<share>/<state> on pairs of BM_CompareTabWholeFile, with the
// documents as the comparison left them ("unchanged": the lines read are
// put back), with one line typed into each side ("edited": the rows are
// walked), or unchanged but read whole first, every line's text asked for as
// a search does ("read"). clean_ms is the wall time of the two cleanLines
// calls (target 50 with the other work of closing the tab), clean_cpu_ms the
// window thread's CPU time in them; with "read", read_ms and read_MB are the
// time and the resident memory that whole read took (an aligned line read
// is given a line object of its own, a copy while the lines read by the
// comparison are held for cleaning). The former lines are freed on the
// worker pool, outside the time.
//   build-bench/compare/compare_bench --benchmark_filter='CleanAlignedDocuments/'
#include "compare/bench/whole_file_pairs.h"
#include "compare/src/compare/file_compare.h"

#include "code_editor/file/file_service.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QThreadPool>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

enum class Before { unchanged, edited, read };

using compare::bench::statusKiB;
using compare::bench::threadCpuMs;

void BM_CleanAlignedDocuments(benchmark::State &state, std::string size, std::string changes, Before before) {
    const auto [leftPath, rightPath] = compare::bench::pairOrSkip(state, size, changes);
    if (leftPath.empty()) return;
    double wall = 0;
    double cpu = 0;
    double readMs = 0;
    double readMB = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        auto left = compare::bench::openDocument(leftPath);
        auto right = compare::bench::openDocument(rightPath);
        code_editor::TextManager &l = left->textManager();
        code_editor::TextManager &r = right->textManager();
        QCoro::waitFor(compare::compareDocuments(l, r));
        rows = l.lineCount();
        if (before == Before::edited) {
            l.insert(code_editor::Position(0, 0), QStringLiteral("X"));
            r.insert(code_editor::Position(0, 0), QStringLiteral("X"));
        }
        if (before == Before::read) {
            const qint64 resident = statusKiB("VmRSS");
            QElapsedTimer reading;
            reading.start();
            qsizetype units = 0;
            for (code_editor::TextManager *document : {&l, &r}) {
                for (int i = 0; i < document->lineCount(); ++i) units += document->line(i).content().size();
            }
            benchmark::DoNotOptimize(units);
            readMs = std::max(readMs, double(reading.nsecsElapsed()) / 1e6);
            readMB = std::max(readMB, double(statusKiB("VmRSS") - resident) / 1024);
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        l.cleanLines();
        r.cleanLines();
        cpu = std::max(cpu, threadCpuMs() - cpuStart);
        wall = std::max(wall, double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        left.reset();
        right.reset();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["clean_ms"] = wall;
    state.counters["clean_cpu_ms"] = cpu;
    if (before == Before::read) {
        state.counters["read_ms"] = readMs;
        state.counters["read_MB"] = readMB;
    }
}

const bool kCleanAlignedDocumentsRegistered = [] {
    const std::pair<Before, const char *> states[] = {
        {Before::unchanged, "unchanged"}, {Before::edited, "edited"}, {Before::read, "read"}};
    for (const char *size : {"1M", "64MiB"}) {
        for (const char *share : {"7", "10%"}) {
            for (const auto &[before, label] : states) {
                const std::string name = std::string("BM_CleanAlignedDocuments/") + size + "/" + share + "/" + label;
                benchmark::RegisterBenchmark(name.c_str(), BM_CleanAlignedDocuments, size, share, before)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(3);
            }
        }
    }
    return true;
}();

} // namespace
