// The compare tab as the user meets it: from the two files read (decoded
// documents; decoding is not timed) to the first painted tab (the
// comparison, the filler lines, the view), on 50 000-line programs with 1 %
// of lines changed and on two 64 MiB programs with seven changed lines, with the resident memory the
// tab costs and the longest time the event loop was kept from turning.
// Targets: 150 ms for the 50 000-line pair; 3 s, 600 MB and 50 ms for the
// 64 MiB pair. resident_MB counts the two documents too (documents_MB of
// it); ui_thread_ms is the UI thread's CPU time, the part a loaded machine
// does not inflate. GNU diff's figure on the same 50 000-line pair is
// BM_GnuDiff50kLines1Percent in the same run.
//
// BM_CompareTabWholeFile/<size>/<share> is the comparison inside the
// program on the pairs of BM_GnuDiffWholeFile (diff_bench.cpp), from 50 000
// lines to 64 MiB a side with 7 lines, 1 % and 10 % edited: two loaded
// documents (not timed) to the result installed in the tab and painted.
// Targets: at most twice GNU diff's time on the same pair, time linear in
// the size for a share, peak_x_files (the peak resident memory of the two
// documents and the comparison over the two files' bytes) at most 3
// (held_x_files: what stays resident once the result is shown), and
// longest_stall_ms (a 1 ms timer's widest gap; longest_stall_cpu_ms the UI
// thread's work within it, which a loaded machine does not inflate) at most
// 50; close_stall_ms (and its CPU part) is the same gap while the tab is
// closed over the two documents, at most 50 too. Run beside GNU diff with
//   build-bench/compare/compare_bench --benchmark_filter='(CompareTabWholeFile|GnuDiffWholeFile)/'
// The first tab of a process also loads the fonts, the style and the glyph
// caches and starts the worker threads (about 30 ms, and memory that the
// peak of the first pair would count): one untimed round on a small pair
// pays for that before the first measured one, as the program pays for it
// once per run and not per comparison, and one more on the pair itself pays
// for what its size costs once (the worker threads' heaps grown to it). On
// the 50 000-line pairs GNU diff's time is not mostly its process start: it
// takes 11-13 ms by itself (reading and hashing 100 000 lines), and starting
// it through a shell from this process costs ~2.5 ms more
// (BM_GnuDiffWholeFile/empty, two empty files). What bounds the tab there is the line diff (6-8 ms), the hop to
// the worker and back (~2 ms), building the view (3-6 ms) and its first
// paint (3-5 ms).
// The line diff of the 10 % pairs is bounded by the middle snake's search
// over lines that repeat (retracts, tool changes), whose cost grows with the
// square of the edits among them: there the time is not linear.
#include "compare/tab/compare_tab.h"

#include "compare/bench/whole_file_pairs.h"

#include "code_editor/file/file_service.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

qint64 residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
}

QByteArray tabLine(std::mt19937 &rng, int n) {
    static const char *words[] = {"G00", "G01", "G02", "X10.5", "Y-3.25", "Z-1", "F200", "S1200", "M03", "T4"};
    QByteArray line = "N" + QByteArray::number(n * 10);
    const int count = 2 + int(rng() % 4);
    for (int i = 0; i < count; ++i) line += QByteArray(" ") + words[rng() % std::size(words)];
    return line;
}

// A program and a copy with `edits` lines edited, inserted or deleted.
std::pair<QByteArray, QByteArray> pair(int lines, int edits) {
    std::mt19937 rng(1);
    QList<QByteArray> left;
    left.reserve(lines);
    for (int i = 0; i < lines; ++i) left << tabLine(rng, i);
    QList<QByteArray> right = left;
    for (int e = 0; e < edits; ++e) {
        const int at = int(rng() % unsigned(right.size()));
        switch (rng() % 3) {
        case 0: right[at] += " X1"; break;
        case 1: right.insert(at, tabLine(rng, 99999)); break;
        default: right.removeAt(at); break;
        }
    }
    return {left.join('\n'), right.join('\n')};
}

// The event loop's longest pause while it runs: a 5 ms timer notes the
// widest gap between its ticks.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    StallMeter() {
        clock.start();
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        timer.start();
    }
};

// The event loop's longest pause, to the millisecond: a 1 ms timer notes
// the widest gap between its ticks, in wall time and in the UI thread's CPU
// time. On a loaded machine a wall gap may be the thread waiting for a core;
// the CPU gap is the work that kept the loop from turning.
struct FineStallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    double lastCpu = 0;
    double longestCpu = 0;
    FineStallMeter() {
        clock.start();
        lastCpu = compare::bench::threadCpuMs();
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { note(); });
        timer.start();
    }
    // Also called once the work is done: a pause that ends the work counts.
    void note() {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        const double cpu = compare::bench::threadCpuMs();
        longestCpu = std::max(longestCpu, cpu - lastCpu);
        lastCpu = cpu;
    }
};

using compare::bench::resetPeakResident;
using compare::bench::statusKiB;
using compare::bench::threadCpuMs;

// A compare tab over the two documents, compared and painted once.
std::unique_ptr<compare::CompareTab> compareAndPaint(std::shared_ptr<code_editor::FileService> left,
                                                     std::shared_ptr<code_editor::FileService> right, QImage &frame) {
    auto editor = code_editor::EditorController::multi(&code_editor::ControllerParams::def,
                                                       {std::move(left), std::move(right)}, true, true);
    auto tab = std::make_unique<compare::CompareTab>(std::move(editor), QStringLiteral("tab-compare-bench"),
                                                     compare::ThemeBuilder(), QStringLiteral("a.nc - b.nc"));
    QCoro::waitFor(tab->init());
    QWidget *view = tab->build();
    view->resize(1100, 800);
    view->render(&frame);
    benchmark::DoNotOptimize(frame.bits());
    return tab;
}

// Timed from the read files (decoded documents) to the first painted tab.
void openAndPaint(benchmark::State &state, const QByteArray &a, const QByteArray &b) {
    // Touched before the first round, as in BM_CompareTabWholeFile.
    QImage frame(1100, 800, QImage::Format_ARGB32_Premultiplied);
    frame.fill(0);
    qint64 longest = 0;
    qint64 resident = 0;
    double uiMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 before = residentBytes();
        std::shared_ptr<code_editor::FileService> left(code_editor::FileService::openContentSync(
            a, std::nullopt, code_editor::FileIOState::writable, false, QStringLiteral("/bench/a.nc")));
        std::shared_ptr<code_editor::FileService> right(code_editor::FileService::openContentSync(
            b, std::nullopt, code_editor::FileIOState::writable, false, QStringLiteral("/bench/b.nc")));
        const qint64 opened = residentBytes();
        state.ResumeTiming();
        const double uiStart = threadCpuMs();
        StallMeter stalls;
        std::unique_ptr<compare::CompareTab> tab = compareAndPaint(left, right, frame);
        state.PauseTiming();
        uiMs = std::max(uiMs, threadCpuMs() - uiStart);
        longest = std::max(longest, stalls.longest);
        resident = std::max(resident, residentBytes() - before);
        state.counters["documents_MB"] = double(opened - before) / 1e6;
        if (tab->error()) state.SkipWithError("the comparison failed");
        tab->dispose();
        tab.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["ui_thread_ms"] = uiMs;
    state.counters["longest_stall_ms"] = double(longest);
    state.counters["resident_MB"] = double(resident) / 1e6;
}

void BM_CompareTabFirstPaint50kLines1Percent(benchmark::State &state) {
    const auto [a, b] = pair(50000, 500);
    openAndPaint(state, a, b);
}
BENCHMARK(BM_CompareTabFirstPaint50kLines1Percent)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CompareTabFirstPaint64MiBFewChanges(benchmark::State &state) {
    auto [a, unused] = pair(2400000, 0);
    QList<QByteArray> lines = a.split('\n');
    for (int i = 1; i <= 7; ++i) lines[i * 300000] += " X1";
    const QByteArray b = lines.join('\n');
    state.counters["file_MiB"] = double(a.size()) / (1 << 20);
    openAndPaint(state, a, b);
}
BENCHMARK(BM_CompareTabFirstPaint64MiBFewChanges)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The frame a tab is painted into stands for the window's back buffer,
// which is there before any comparison: its pages are touched now, not
// counted in the first round's peak (3.5 MB, more than the 50 000-line
// files).
QImage backBuffer() {
    QImage frame(1100, 800, QImage::Format_ARGB32_Premultiplied);
    frame.fill(0);
    return frame;
}

// Closes a tab as the tab manager does once the close is settled: its
// closing hook, the event loop turning meanwhile, then dispose.
void closeTab(std::unique_ptr<compare::CompareTab> tab) {
    QCoro::Task<void> leaving = tab->closing();
    QCoro::waitFor(std::move(leaving));
    tab->dispose();
    tab.reset();
}

// One compare tab over two small documents, painted and closed: what only
// the first tab of a process costs (see the top of this file).
void warmUpOnce() {
    static bool warm = false;
    if (warm) return;
    warm = true;
    const auto [a, b] = pair(2000, 20);
    QImage frame(1100, 800, QImage::Format_ARGB32_Premultiplied);
    std::shared_ptr<code_editor::FileService> left(code_editor::FileService::openContentSync(
        a, std::nullopt, code_editor::FileIOState::writable, false, QStringLiteral("/bench/warm-a.nc")));
    std::shared_ptr<code_editor::FileService> right(code_editor::FileService::openContentSync(
        b, std::nullopt, code_editor::FileIOState::writable, false, QStringLiteral("/bench/warm-b.nc")));
    std::unique_ptr<compare::CompareTab> tab = compareAndPaint(left, right, frame);
    tab->dispose();
    tab.reset();
    QApplication::processEvents();
}

// The comparison of a compare tab over two loaded documents, from the tab
// made to the result installed and painted.
void BM_CompareTabWholeFile(benchmark::State &state, std::string size, std::string changes) {
    const auto [leftPath, rightPath] = compare::bench::pairOrSkip(state, size, changes);
    if (leftPath.empty()) return;
    const double files = double(std::filesystem::file_size(leftPath) + std::filesystem::file_size(rightPath));
    warmUpOnce();
    QImage frame = backBuffer();
    qint64 longest = 0;
    double longestCpu = 0;
    double peak = 0;
    double held = 0;
    double documents = 0;
    double uiMs = 0;
    qint64 closeLongest = 0;
    double closeCpu = 0;
    // One round in full; `counted` false for the round before the measured
    // ones, which pays what a pair of this size costs a process only once
    // (worker threads' stacks and heaps grown to its size, glyphs of its
    // text), so that the first measured round does not count it.
    auto round = [&](bool counted) {
        // The lines of the previous round are freed on the worker pool, and
        // what the allocator kept goes back: the peak counts this round.
        QThreadPool::globalInstance()->waitForDone();
        malloc_trim(0);
        resetPeakResident();
        const qint64 before = statusKiB("VmRSS");
        std::shared_ptr<code_editor::FileService> left = compare::bench::openDocument(leftPath);
        std::shared_ptr<code_editor::FileService> right = compare::bench::openDocument(rightPath);
        const double opened = double(statusKiB("VmRSS") - before) * 1024;
        if (counted) state.ResumeTiming();
        const double uiStart = threadCpuMs();
        FineStallMeter stalls;
        std::unique_ptr<compare::CompareTab> tab = compareAndPaint(left, right, frame);
        stalls.note();
        if (counted) state.PauseTiming();
        if (tab->error()) state.SkipWithError("the comparison failed");
        if (tab->leftController()->lineCount() != tab->rightController()->lineCount())
            state.SkipWithError("the sides are not aligned");
        if (counted) {
            documents = std::max(documents, opened);
            uiMs = std::max(uiMs, threadCpuMs() - uiStart);
            longest = std::max(longest, stalls.longest);
            longestCpu = std::max(longestCpu, stalls.longestCpu);
            peak = std::max(peak, double(statusKiB("VmHWM") - before) * 1024);
            held = std::max(held, double(statusKiB("VmRSS") - before) * 1024);
            state.counters["sections"] = double(tab->sections().size());
        }
        // Closing the tab takes the fillers and marks out of both documents,
        // which stay open elsewhere; as the tab manager closes it.
        FineStallMeter closing;
        closeTab(std::move(tab));
        closing.note();
        if (counted) {
            closeLongest = std::max(closeLongest, closing.longest);
            closeCpu = std::max(closeCpu, closing.longestCpu);
        }
        left.reset();
        right.reset();
        QApplication::processEvents();
    };
    round(false);
    for (auto _ : state) {
        state.PauseTiming();
        round(true);
        state.ResumeTiming();
    }
    state.counters["file_MiB"] = double(std::filesystem::file_size(leftPath)) / (1 << 20);
    state.counters["documents_MB"] = documents / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_x_files"] = peak / files;
    state.counters["held_x_files"] = held / files;
    // Counts the probe's own ticks too.
    state.counters["ui_thread_ms"] = uiMs;
    state.counters["longest_stall_ms"] = double(longest);
    state.counters["longest_stall_cpu_ms"] = longestCpu;
    state.counters["close_stall_ms"] = double(closeLongest);
    state.counters["close_stall_cpu_ms"] = closeCpu;
}

const bool kCompareTabWholeFileRegistered = [] {
    for (const char *size : compare::bench::kWholeFileSizes) {
        for (const char *changes : compare::bench::kWholeFileShares) {
            const std::string name = std::string("BM_CompareTabWholeFile/") + size + "/" + changes;
            auto *bench = benchmark::RegisterBenchmark(name.c_str(), BM_CompareTabWholeFile, size, changes);
            bench->Unit(benchmark::kMillisecond)->UseRealTime();
            const bool large = std::string(size) == "64MiB" || std::string(size) == "1M";
            bench->Iterations(large ? 3 : 5);
        }
    }
    return true;
}();

// BM_CompareTabClosedAfterEdit/<size>/<share>: the compare tab closed after
// a character typed into each side, on the pairs of BM_CompareTabWholeFile.
// The edit makes the cleaning of the documents walk their rows:
// close_stall_ms (its CPU part close_stall_cpu_ms) is the event loop's
// widest gap from the close to the tab gone, target 50; close_ms the time
// that takes. type_ms is the time of one of the two keys typed before,
// from the key to the view painted again, and enter_ms that of a line break
// typed after them (a new line facing a filler), target 50 too.
//   build-bench/compare/compare_bench --benchmark_filter='CompareTabClosedAfterEdit/'
void BM_CompareTabClosedAfterEdit(benchmark::State &state, std::string size, std::string changes) {
    const auto [leftPath, rightPath] = compare::bench::pairOrSkip(state, size, changes);
    if (leftPath.empty()) return;
    warmUpOnce();
    QImage frame = backBuffer();
    qint64 longest = 0;
    double longestCpu = 0;
    double wall = 0;
    double type = 0;
    double enter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        std::shared_ptr<code_editor::FileService> left = compare::bench::openDocument(leftPath);
        std::shared_ptr<code_editor::FileService> right = compare::bench::openDocument(rightPath);
        std::unique_ptr<compare::CompareTab> tab = compareAndPaint(left, right, frame);
        if (tab->error()) state.SkipWithError("the comparison failed");
        // A character typed into each side and the view painted again:
        // what one key costs in a large aligned view.
        QElapsedTimer typing;
        typing.start();
        for (code_editor::Controller *pane : {tab->leftController(), tab->rightController()}) {
            pane->moveTo(0, 0);
            pane->insertText(QStringLiteral("X"));
            QApplication::processEvents();
            tab->build()->render(&frame);
        }
        type = std::max(type, double(typing.nsecsElapsed()) / 2e6);
        // A line break: a new line on one side, a filler facing it.
        typing.restart();
        tab->leftController()->moveTo(5, 0);
        tab->leftController()->newLine();
        QApplication::processEvents();
        tab->build()->render(&frame);
        enter = std::max(enter, double(typing.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        FineStallMeter closing;
        closeTab(std::move(tab));
        closing.note();
        wall = std::max(wall, double(timer.nsecsElapsed()) / 1e6);
        longest = std::max(longest, closing.longest);
        longestCpu = std::max(longestCpu, closing.longestCpu);
        state.PauseTiming();
        if (left->textManager().beginCleaning() || right->textManager().beginCleaning())
            state.SkipWithError("fillers or marks were left in a document");
        left.reset();
        right.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["type_ms"] = type;
    state.counters["enter_ms"] = enter;
    state.counters["close_ms"] = wall;
    state.counters["close_stall_ms"] = double(longest);
    state.counters["close_stall_cpu_ms"] = longestCpu;
}

const bool kCompareTabClosedAfterEditRegistered = [] {
    for (const char *size : {"1M", "64MiB"}) {
        for (const char *changes : {"7", "10%"}) {
            const std::string name = std::string("BM_CompareTabClosedAfterEdit/") + size + "/" + changes;
            benchmark::RegisterBenchmark(name.c_str(), BM_CompareTabClosedAfterEdit, size, changes)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
        }
    }
    return true;
}();

// GNU diff's process start as BM_GnuDiffWholeFile pays it from this
// process: a shell and diff over two empty files.
void BM_GnuDiffStart(benchmark::State &state) {
    for (auto _ : state) {
        const int status = std::system("diff /dev/null /dev/null > /dev/null");
        if (status == -1 || WEXITSTATUS(status) > 1) {
            state.SkipWithError("diff did not run");
            return;
        }
    }
}
BENCHMARK(BM_GnuDiffStart)->Name("BM_GnuDiffWholeFile/empty")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    // The heap gives back what a round freed: left to itself, glibc raises
    // its trim and map thresholds after a large free, and the worker
    // threads' heaps then keep a round's pages resident, which the next
    // round reuses unseen, so that its peak (and documents_MB) would read
    // low by as much as the pages it found.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    // The tab paints: the diff figures of this program run under it too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
