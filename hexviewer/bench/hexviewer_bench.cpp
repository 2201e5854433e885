// The hex viewer on a 64 MiB file: opening (read on the worker, the first
// frame painted), one scroll frame anywhere in the file, and the memory the
// open file costs. Targets: open <= 0.3 s, a frame <= 4 ms, memory <= 1.2x
// the file. Build with -DVELTRA_BUILD_BENCH=ON (Release) and run
//   build/hexviewer/hexviewer_bench
// VELTRA_HEX_BENCH_FILE names another file to open.

#include "hexviewer/src/hex_rows.h"
#include "hexviewer/hex_viewer.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr qint64 kSize = qint64(64) << 20;

// A line of /proc/self/status in bytes (Linux): "VmRSS:" the resident
// memory now, "VmHWM:" its peak.
qint64 statusBytes(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::char_traits<char>::length(field);
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(length)) * 1024;
    }
    return 0;
}

qint64 residentBytes() { return statusBytes("VmRSS:"); }

// Starts a new peak at the resident memory of now (Linux 4.0 and later);
// false when the kernel refuses.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear) && statusBytes("VmHWM:") <= residentBytes() + (1 << 20);
}

const QString &benchFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        if (const char *given = std::getenv("VELTRA_HEX_BENCH_FILE")) return QString::fromLocal8Bit(given);
        const QString p = dir.filePath(QStringLiteral("bench.bin"));
        QFile file(p);
        file.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        auto *rng = QRandomGenerator::global();
        for (qint64 written = 0; written < kSize; written += chunk.size()) {
            rng->fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            file.write(chunk);
        }
        return p;
    }();
    return path;
}

void waitLoaded(hexviewer::HexViewer &viewer) {
    if (!viewer.isLoading()) return;
    QEventLoop loop;
    QObject::connect(&viewer, &hexviewer::HexViewer::loaded, &loop, &QEventLoop::quit);
    loop.exec();
}

// The rows as the screen would show them, painted into an image.
void paintFrame(hexviewer::HexViewer &viewer, QImage &frame) {
    frame.fill(Qt::transparent);
    viewer.rows()->render(&frame);
}

void BM_Open64MiB(benchmark::State &state) {
    const QString path = benchFile();
    QImage frame(hexviewer::kPanelWidth, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        hexviewer::HexViewerParams params;
        params.filePath = path;
        hexviewer::HexViewer viewer(params);
        viewer.resize(1100, 800);
        viewer.show();
        waitLoaded(viewer);
        paintFrame(viewer, frame);
        benchmark::DoNotOptimize(frame.bits());
        state.PauseTiming();
        if (viewer.byteCount().value_or(0) == 0) state.SkipWithError("nothing loaded");
        viewer.close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open64MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// "Hex viewer" on an open, unsaved 64 MiB program, as a file opens it
// (narrow lines): the document's text given whole (Arg 0: built on the UI
// thread) or its lines frozen and made bytes on the worker (Arg 1: as the
// feature does). The time to the loaded view, the longest pause of the
// event loop, and the peak memory the view added to the open document.
void BM_OpenDocument64MiB(benchmark::State &state) {
    QByteArray program;
    program.reserve(kSize);
    for (int n = 0; program.size() < kSize - 64; ++n) program += "N" + QByteArray::number(n * 10) + " G01 X10.5 Y-3.25 F200\n";
    std::unique_ptr<code_editor::FileService> document(code_editor::FileService::openContentSync(program));
    program = QByteArray();
    const code_editor::TextManager &text = document->textManager();
    qint64 longest = 0;
    double peak = 0;
    for (auto _ : state) {
        QApplication::processEvents();
        const bool peaks = resetPeak();
        const qint64 before = residentBytes();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer ticks;
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        ticks.start();
        hexviewer::HexViewerParams params;
        if (state.range(0) == 0) params.text = text.text();
        else params.lines = text.snapshot();
        hexviewer::HexViewer viewer(params);
        waitLoaded(viewer);
        longest = std::max(longest, clock.elapsed() - last);
        if (viewer.byteCount().value_or(0) == 0) state.SkipWithError("nothing loaded");
        if (peaks) peak = std::max(peak, double(statusBytes("VmHWM:") - before) / (1 << 20));
    }
    state.counters["longest_stall_ms"] = double(longest);
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_OpenDocument64MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor under the open: reading the same file whole, nothing shown.
void BM_ReadFileOnly64MiB(benchmark::State &state) {
    const QString path = benchFile();
    for (auto _ : state) benchmark::DoNotOptimize(hexviewer::loadHexData(std::nullopt, path).bytes.size());
}
BENCHMARK(BM_ReadFileOnly64MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Each frame scrolls one wheel step and paints; every 64th frame jumps to a
// random place of the file, so the figure holds anywhere in it.
void BM_ScrollFrame64MiB(benchmark::State &state) {
    hexviewer::HexViewerParams params;
    params.filePath = benchFile();
    hexviewer::HexViewer viewer(params);
    viewer.resize(1100, 800);
    viewer.show();
    waitLoaded(viewer);
    QImage frame(hexviewer::kPanelWidth, viewer.rows()->height(), QImage::Format_ARGB32_Premultiplied);
    auto *rng = QRandomGenerator::global();
    const qint64 rows = hexviewer::rowCount(*viewer.byteCount());
    qint64 n = 0;
    for (auto _ : state) {
        if (++n % 64 == 0) viewer.scrollToRow(rng->bounded(rows));
        QWheelEvent wheel(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer.rows(), &wheel);
        paintFrame(viewer, frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    state.counters["rows_painted"] = double(viewer.visibleRowCount());
}
BENCHMARK(BM_ScrollFrame64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// What holding the open file costs: resident memory after the load and a
// frame, less before, against the file's size.
void BM_Memory64MiB(benchmark::State &state) {
    const QString path = benchFile();
    for (auto _ : state) {
        QApplication::processEvents();
        const qint64 before = residentBytes();
        hexviewer::HexViewerParams params;
        params.filePath = path;
        auto viewer = std::make_unique<hexviewer::HexViewer>(params);
        viewer->resize(1100, 800);
        viewer->show();
        waitLoaded(*viewer);
        QImage frame(hexviewer::kPanelWidth, 700, QImage::Format_ARGB32_Premultiplied);
        paintFrame(*viewer, frame);
        const qint64 after = residentBytes();
        state.counters["file_MiB"] = double(QFile(path).size()) / (1 << 20);
        state.counters["resident_MiB"] = double(after - before) / (1 << 20);
        state.counters["ratio"] = double(after - before) / double(QFile(path).size());
        viewer.reset();
    }
}
BENCHMARK(BM_Memory64MiB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The peak the open costs, which is what decides whether a large file can
// be opened at all: the highest resident memory from before the viewer is
// made until its first frame is painted, less that before, against the
// file's size (target <= 1.5x). "after" is what the open view keeps.
void BM_PeakMemory64MiB(benchmark::State &state) {
    const QString path = benchFile();
    const double file = double(QFile(path).size());
    for (auto _ : state) {
        QApplication::processEvents();
        if (!resetPeak()) {
            state.SkipWithError("the kernel keeps no resettable peak (/proc/self/clear_refs)");
            break;
        }
        const qint64 before = residentBytes();
        hexviewer::HexViewerParams params;
        params.filePath = path;
        auto viewer = std::make_unique<hexviewer::HexViewer>(params);
        viewer->resize(1100, 800);
        viewer->show();
        waitLoaded(*viewer);
        QImage frame(hexviewer::kPanelWidth, 700, QImage::Format_ARGB32_Premultiplied);
        paintFrame(*viewer, frame);
        QApplication::processEvents();
        const qint64 peak = statusBytes("VmHWM:");
        const qint64 after = residentBytes();
        state.counters["peak_MiB"] = double(peak - before) / (1 << 20);
        state.counters["peak_ratio"] = double(peak - before) / file;
        state.counters["after_ratio"] = double(after - before) / file;
        viewer.reset();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PeakMemory64MiB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Ctrl+C on the largest selection copied at once, made on the UI thread.
void BM_CopyLimitAsHex(benchmark::State &state) {
    hexviewer::HexViewerParams params;
    params.filePath = benchFile();
    hexviewer::HexViewer viewer(params);
    waitLoaded(viewer);
    viewer.setSelection({0, hexviewer::kCopyLimit - 1, hexviewer::Column::hex});
    for (auto _ : state) benchmark::DoNotOptimize(viewer.copySelection());
}
BENCHMARK(BM_CopyLimitAsHex)->Unit(benchmark::kMillisecond)->UseRealTime();

// Showing an open 64 MiB program as bytes: what stays on the UI thread
// (the document's whole text), and the conversion the worker does.
void BM_EditorDocumentText64MiB(benchmark::State &state) {
    QByteArray program;
    program.reserve(kSize);
    for (int n = 0; program.size() < kSize - 64; ++n) program += "N" + QByteArray::number(n * 10) + " G01 X10.5 Y-3.25 F200\r\n";
    std::unique_ptr<code_editor::FileService> document(code_editor::FileService::openContentSync(program));
    for (auto _ : state) benchmark::DoNotOptimize(document->textManager().text().size());
}
BENCHMARK(BM_EditorDocumentText64MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LowBytes64MiB(benchmark::State &state) {
    const QString text(kSize, QLatin1Char('G'));
    for (auto _ : state) benchmark::DoNotOptimize(hexviewer::lowBytes(text).size());
}
BENCHMARK(BM_LowBytes64MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
