// Text model benchmarks on a generated 64 MiB CRLF G-code file (see
// make_gcode.py; VELTRA_BENCH_FILE names it, default /tmp/veltra_bench_64m.nc).
#include "code_editor/src/file/file_reader.h"
#include "code_editor/src/file/file_service.h"
#include "code_editor/src/notifier/manual_timer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace code_editor;

namespace {

QString benchFile()
{
    const char* env = std::getenv("VELTRA_BENCH_FILE");
    const QString path = env ? QString::fromLocal8Bit(env) : QStringLiteral("/tmp/veltra_bench_64m.nc");
    if (!QFile::exists(path))
        QProcess::execute(QStringLiteral("python3"), {QStringLiteral(VELTRA_BENCH_DIR "/make_gcode.py"), path});
    return path;
}

long rssKiB(const char* field, const char* file = "/proc/self/status")
{
    std::ifstream status(file);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return 0;
}

std::unique_ptr<FileService> openBenchDocument()
{
    const QString path = benchFile();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return FileService::openContentSync(f.readAll(), std::nullopt, FileIOState::writable, false, path);
}

void BM_Open(benchmark::State& state)
{
    const QString path = benchFile();
    const long before = rssKiB("VmRSS:");
    for (auto _ : state) {
        OpenedFile opened = FileReader::openFile(path, false);
        TextManager tm;
        tm.loadLines(std::move(opened.content.chunks));
        benchmark::DoNotOptimize(tm.lineCount());
        state.counters["lines"] = tm.lineCount();
        state.counters["peakRSS_MiB"] = rssKiB("VmHWM:") / 1024.0;
        // Bytes per line beyond the UTF-16 text itself.
        const double textBytes = 2.0 * (tm.length() - (tm.lineCount() - 1));
        state.counters["overhead_B_per_line"] =
            ((rssKiB("VmRSS:") - before) * 1024.0 - textBytes) / tm.lineCount();
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadFile(benchmark::State& state)
{
    const QString path = benchFile();
    for (auto _ : state) {
        QByteArray bytes = localFileSystem().readAll(path);
        benchmark::DoNotOptimize(bytes.size());
        state.PauseTiming();
        bytes = QByteArray();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DecodeLines(benchmark::State& state)
{
    const QByteArray bytes = localFileSystem().readAll(benchFile());
    for (auto _ : state) {
        DecodedLines d = FileReader::decodeLines(bytes, FileIOState::writable, false);
        benchmark::DoNotOptimize(d.chunks.size());
        state.PauseTiming();
        state.counters["hugePages_MiB"] = rssKiB("AnonHugePages:", "/proc/self/smaps_rollup") / 1024.0;
        d.chunks = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DecodeLines)->Unit(benchmark::kMillisecond)->Iterations(5);

struct EditFixture {
    std::unique_ptr<FileService> doc = openBenchDocument();
    ManualTimerFactory timers;
    EditFixture()
    {
        doc->textManager().setTimerFactory(&timers);
        // A listener as the pane controller has one.
        doc->textManager().addAfterChangeListener([] {});
    }
};

EditFixture& editFixture()
{
    static EditFixture f;
    return f;
}

void BM_TypeCharacterAtLine1M(benchmark::State& state)
{
    TextManager& tm = editFixture().doc->textManager();
    for (auto _ : state) {
        const Position p(1'000'000, 3);
        tm.insert(p, QStringLiteral("x"));
        benchmark::DoNotOptimize(tm.maxLineLength());
        state.PauseTiming();
        tm._delete(p, Position(1'000'000, 4), false, false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TypeCharacterAtLine1M)->Unit(benchmark::kMicrosecond);

void BM_EnterAtLine1M(benchmark::State& state)
{
    TextManager& tm = editFixture().doc->textManager();
    for (auto _ : state) {
        const Position p(1'000'000, 3);
        tm.newLine(p);
        benchmark::DoNotOptimize(tm.maxLineLength());
        state.PauseTiming();
        tm._delete(p, Position(1'000'001, 0), false, false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnterAtLine1M)->Unit(benchmark::kMicrosecond);

void BM_BackspaceJoinAtLine1M(benchmark::State& state)
{
    TextManager& tm = editFixture().doc->textManager();
    for (auto _ : state) {
        const Position p(1'000'000, 0);
        const Position start = tm.deleteAtLeft(p);
        benchmark::DoNotOptimize(tm.maxLineLength());
        state.PauseTiming();
        tm._insert(start, QStringLiteral("\n"), false, false, false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BackspaceJoinAtLine1M)->Unit(benchmark::kMicrosecond);

void BM_UndoWholeDocumentSet(benchmark::State& state)
{
    TextManager& tm = editFixture().doc->textManager();
    for (auto _ : state) {
        state.PauseTiming();
        tm.setAll(QStringLiteral("G0 X0\nM30"));
        state.ResumeTiming();
        tm.undo();
        benchmark::DoNotOptimize(tm.lineCount());
    }
}
BENCHMARK(BM_UndoWholeDocumentSet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Save64MiB(benchmark::State& state)
{
    FileService& doc = *editFixture().doc;
    QTemporaryDir dir;
    doc.setFlushToDisk(false);
    for (auto _ : state)
        doc.saveAs(dir.filePath(QStringLiteral("saved.nc")));
}
BENCHMARK(BM_Save64MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
