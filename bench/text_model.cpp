// Text model benchmarks on a generated 64 MiB CRLF G-code file (see
// make_gcode.py; VELTRA_BENCH_FILE names it, default /tmp/veltra_bench_64m.nc).
#include "code_editor/file/file_reader.h"
#include "code_editor/file/file_service.h"
#include "code_editor/file/text_chunk.h"
#include "code_editor/notifier/manual_timer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace code_editor;

namespace {

// Returns the path of the input file, having python3 generate it first when nothing exists there.
// An existing file is used as it stands, whatever its content, so delete it after changing the
// generator.
QString benchFile()
{
    const char* env = std::getenv("VELTRA_BENCH_FILE");
    const QString path = env ? QString::fromLocal8Bit(env) : QStringLiteral("/tmp/veltra_bench_64m.nc");
    if (!QFile::exists(path))
        QProcess::execute(QStringLiteral("python3"), {QStringLiteral(VELTRA_BENCH_DIR "/make_gcode.py"), path});
    return path;
}

// Finds the first line of a /proc file that begins with `field` and returns the number after it:
// strtol skips the padding and stops at the unit, so "VmRSS:   2048 kB" gives 2048. A missing
// field or an unreadable file gives 0.
long rssKiB(const char* field, const char* file = "/proc/self/status")
{
    std::ifstream status(file);
    std::string line;
    while (std::getline(status, line)) {
        // With a start position of 0, rfind can match only at the beginning of the line, which
        // makes this a prefix test.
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

// Read + decode + split into a TextManager. Counters: peak RSS of the
// process so far, and bytes per line beyond the UTF-16 text (line objects,
// blocks, chunk terminators). Tearing the document down is not timed.
void BM_Open(benchmark::State& state)
{
    const QString path = benchFile();
    // Taken once before the loop, so memory the allocator keeps from one iteration to the next
    // counts as growth in the later ones.
    const long before = rssKiB("VmRSS:");
    for (auto _ : state) {
        auto tm = std::make_unique<TextManager>();
        OpenedFile opened = FileReader::openFile(path, false);
        tm->loadLines(std::move(opened.content.chunks));
        benchmark::DoNotOptimize(tm->lineCount());
        state.PauseTiming();
        state.counters["lines"] = tm->lineCount();
        state.counters["peakRSS_MiB"] = rssKiB("VmHWM:") / 1024.0;
        // A line break counts as one unit in length(), and there is one fewer break than lines.
        // With 3 lines and a length of 32, the text is 30 units, or 60 bytes of UTF-16.
        const double textBytes = 2.0 * (tm->length() - (tm->lineCount() - 1));
        state.counters["overhead_B_per_line"] = ((rssKiB("VmRSS:") - before) * 1024.0 - textBytes) / tm->lineCount();
        // Both holders are emptied while the clock is stopped; otherwise the assignment to a fresh
        // `opened` and `tm` at the end of the scope would add the release to the timed part.
        tm.reset();
        opened = OpenedFile{};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same open side by side with python3 reading the file, decoding it as
// Latin-1 and splitting it at CR LF, timed inside python (its start-up is
// left out). Both run in every iteration, so both see the same machine load;
// "ratio" is python3's time over ours (the mean of the iterations).
void BM_OpenVsPython3(benchmark::State& state)
{
    const QString path = benchFile();
    const QString script = QStringLiteral(
        "import sys, time\n"
        "t = time.perf_counter()\n"
        "with open(sys.argv[1], 'rb') as f:\n"
        "    lines = f.read().decode('latin-1').split('\\r\\n')\n"
        "print(time.perf_counter() - t)\n");
    double pythonTotal = 0;
    double ratioTotal = 0;
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
        python.waitForFinished(120'000);
        const double pythonSeconds = python.readAllStandardOutput().trimmed().toDouble();
        const auto start = std::chrono::steady_clock::now();
        {
            TextManager tm;
            OpenedFile opened = FileReader::openFile(path, false);
            tm.loadLines(std::move(opened.content.chunks));
            benchmark::DoNotOptimize(tm.lineCount());
            // Read before the scope closes, so the destruction of `tm` and `opened` stays out of
            // our time.
            const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // UseManualTime below makes this the reported time; the python3 run in the same
            // iteration is therefore not part of it.
            state.SetIterationTime(ours);
            pythonTotal += pythonSeconds;
            ratioTotal += pythonSeconds / ours;
        }
    }
    state.counters["python3_s"] = pythonTotal / state.iterations();
    // This is the mean of the per-iteration ratios, not the ratio of the totals: ratios of 2 and 4
    // give 3, however long each iteration took.
    state.counters["ratio"] = ratioTotal / state.iterations();
}
BENCHMARK(BM_OpenVsPython3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The read by itself, a baseline to set against BM_Open; the buffer is released with the clock
// stopped.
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
    // Read once outside the loop, so that only the decoding is timed.
    const QByteArray bytes = localFileSystem().readAll(benchFile());
    for (auto _ : state) {
        DecodedLines d = FileReader::decodeLines(bytes, FileIOState::writable, false);
        benchmark::DoNotOptimize(d.chunks.size());
        state.PauseTiming();
        // Sampled while `d` still holds its chunks, so that their pages are included; the KiB
        // figure becomes MiB.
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

// One document, opened on the first call and shared by the benchmarks that edit, reload, save or
// encode it. They call this before their loop, so the opening is not timed. Benchmarks run in the
// order they are registered, and what one leaves behind in the document is what the next one
// starts from.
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
        // Takes the typed character, columns 3 to 4, out again untimed, so the line does not grow
        // with the number of iterations.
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
        // From the split point to column 0 of the following line there is only the new break;
        // removing it joins the halves again.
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
        // At column 0 the deletion removes the break before the line. The returned position is
        // where the two lines met, which depends on the previous line's length, so it is kept for
        // putting the break back.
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
        // Replaces the whole text by two lines untimed; the timed undo then brings the full
        // document back, ready for the next iteration.
        tm.setAll(QStringLiteral("G0 X0\nM30"));
        state.ResumeTiming();
        tm.undo();
        benchmark::DoNotOptimize(tm.lineCount());
    }
}
BENCHMARK(BM_UndoWholeDocumentSet)->Unit(benchmark::kMillisecond)->Iterations(3);

// A G-code tool's whole-document rewrite: every line handed back as a
// line with its details, one in ten changed, as one undoable step. The
// counter "undo_ms" is the undo of that step.
void BM_SetAllFileLines(benchmark::State& state)
{
    TextManager& tm = editFixture().doc->textManager();
    std::vector<FileLine> lines;
    tm.getAllLines().forEach([&](int i, const LineReader& l) {
        // concat, not content() + x: see text_chunk.h.
        lines.push_back(i % 10 == 0 ? l.copyWith(concat(l.content(), u" ;N")) : l);
    });
    double undoSeconds = 0;
    for (auto _ : state) {
        tm.setAllFileLines(lines, true);
        benchmark::DoNotOptimize(tm.lineCount());
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        // Also restores the original lines, so that each iteration replaces the same document. It
        // is timed by hand because the benchmark's clock is stopped here.
        tm.undo();
        undoSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["undo_ms"] = 1000 * undoSeconds / state.iterations();
}
BENCHMARK(BM_SetAllFileLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading the file again into the open document, as one undoable step.
void BM_ReloadContent(benchmark::State& state)
{
    FileService& doc = *editFixture().doc;
    for (auto _ : state) {
        doc.reloadContent();
        benchmark::DoNotOptimize(doc.textManager().lineCount());
    }
}
BENCHMARK(BM_ReloadContent)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Save64MiB(benchmark::State& state)
{
    FileService& doc = *editFixture().doc;
    // Removed with the saved file when the function returns. Each iteration saves under the same
    // name, so those after the first find a file already there.
    QTemporaryDir dir;
    // Stays set on the shared document after this benchmark.
    doc.setFlushToDisk(false);
    for (auto _ : state)
        doc.saveAs(dir.filePath(QStringLiteral("saved.nc")));
}
BENCHMARK(BM_Save64MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The encoding half of a save, without the file system.
void BM_EncodeDocument(benchmark::State& state)
{
    FileService& doc = *editFixture().doc;
    for (auto _ : state) {
        EncodedText e = FileWriter::encodeDocument(doc.textManager(), doc.fileIO().eol, doc.fileIO().encoding);
        benchmark::DoNotOptimize(e.bytes.size());
        state.PauseTiming();
        e.bytes = QByteArray();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EncodeDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Created before the benchmarks run, because they use QProcess and open the shared document on
    // first use.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
