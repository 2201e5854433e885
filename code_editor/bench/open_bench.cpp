// Opening a 64 MiB ASCII NC program: time and memory of the read, the decode
// into lines and the snapshot a worker analysis reads. The program is written
// once into the system's temporary folder (removed at the end), never into
// the source tree.
//
//   cmake -DVELTRA_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release … && cmake --build … --target code_editor_open_bench
//   build/code_editor/code_editor_open_bench
//
// Counters: peak_x_file is the growth of the peak resident memory during one
// open over the file's size (the peak is reset before each iteration);
// held_x_file is what the open document still holds.
//
// BM_MarkedLines*: the heap that 150 000 marked lines of a compared document
// cost beyond their texts and the vector, as a comparison marks them
// (mark_bytes_per_line, from mallinfo2; the texts are built beforehand).
#include "code_editor/file/file_reader.h"
#include "code_editor/file/file_system.h"
#include "code_editor/file/text_manager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>

using namespace code_editor;

namespace {

constexpr qint64 fileBytes = 64 * 1024 * 1024;

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return 0;
}

// Resets VmHWM to the current resident size (Linux 4.0 and later).
void resetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// A milling program of CR LF lines, ~36 bytes each as real ones are, exactly
// fileBytes long.
class AsciiProgram {
public:
    AsciiProgram()
        : path_(QDir::temp().filePath(QStringLiteral("code_editor_open_bench_%1.nc").arg(QCoreApplication::applicationPid())))
    {
        QByteArray out;
        out.reserve(fileBytes);
        out += "%\r\nO1000 (BENCH)\r\n";
        for (long n = 1; out.size() < fileBytes - 64; ++n) {
            char line[80];
            const int len = std::snprintf(line, sizeof line, "N%ld G1 X%.3f Y%.3f F%d\r\n", n * 10,
                                          (n * 7919 % 800000) / 1000.0 - 400, (n * 104729 % 800000) / 1000.0 - 400,
                                          200 + int(n % 1800));
            out.append(line, len);
        }
        out += "M30\r\n";
        while (out.size() < fileBytes - 3)
            out += ' ';
        out += "%\r\n";
        QFile f(path_);
        if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
            std::abort();
    }
    ~AsciiProgram() { QFile::remove(path_); }
    const QString& path() const { return path_; }

private:
    QString path_;
};

const AsciiProgram& program()
{
    static const AsciiProgram p;
    return p;
}

// The read alone: the bytes of the whole file in one buffer (the program
// reads them on a worker, on its way to the first paint).
void BM_ReadAll64MiB(benchmark::State& state)
{
    const QString& path = program().path();
    for (auto _ : state) {
        const QByteArray bytes = localFileSystem().readAll(path);
        benchmark::DoNotOptimize(bytes.constData());
    }
}
BENCHMARK(BM_ReadAll64MiB)->Unit(benchmark::kMillisecond)->Iterations(10);

// Read + decode + the document's line store.
void BM_OpenAscii64MiB(benchmark::State& state)
{
    const QString& path = program().path();
    for (auto _ : state) {
        state.PauseTiming();
        const long before = statusKiB("VmRSS:");
        resetPeak();
        state.ResumeTiming();
        auto tm = std::make_unique<TextManager>();
        OpenedFile opened = FileReader::openFile(path, false);
        tm->loadLines(std::move(opened.content.chunks));
        benchmark::DoNotOptimize(tm->lineCount());
        state.PauseTiming();
        const double mib = fileBytes / 1024.0;
        state.counters["lines"] = tm->lineCount();
        state.counters["peak_x_file"] = (statusKiB("VmHWM:") - before) / mib;
        state.counters["held_x_file"] = (statusKiB("VmRSS:") - before) / mib;
        tm.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAscii64MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

// The snapshot a worker analysis reads, and one walk over it as the analysis
// makes: neither may copy the lines (snapshot_x_file stays near 0).
void BM_SnapshotAndWalk64MiB(benchmark::State& state)
{
    auto tm = std::make_unique<TextManager>();
    OpenedFile opened = FileReader::openFile(program().path(), false);
    tm->loadLines(std::move(opened.content.chunks));
    for (auto _ : state) {
        state.PauseTiming();
        const long before = statusKiB("VmRSS:");
        resetPeak();
        state.ResumeTiming();
        const std::shared_ptr<const LineStore> lines = tm->snapshot();
        qsizetype units = 0;
        QString scratch;
        lines->forEach(0, lines->size(), [&](int, const FileLine& l) { units += l.text(scratch).size(); });
        benchmark::DoNotOptimize(units);
        state.PauseTiming();
        state.counters["snapshot_x_file"] = (statusKiB("VmHWM:") - before) / (fileBytes / 1024.0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SnapshotAndWalk64MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int markedLines = 150'000;

QStringList markedTexts()
{
    QStringList texts;
    texts.reserve(markedLines);
    for (int n = 0; n < markedLines; ++n)
        texts.append(QStringLiteral("N%1 G1 X%2 Y-12.5 F800").arg(n * 10).arg(n % 997));
    return texts;
}

// Runs `mark(i)` into a reserved vector and reports the heap it added.
template <typename Mark>
void measureMarks(benchmark::State& state, Mark mark)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<FileLine> lines;
        lines.reserve(markedLines);
        const std::size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        for (int i = 0; i < markedLines; ++i)
            lines.push_back(mark(i));
        state.PauseTiming();
        state.counters["mark_bytes_per_line"] = double(mallinfo2().uordblks - before) / markedLines;
        lines.clear();
        state.ResumeTiming();
    }
}

constexpr Argb insertedColor = 0xffc8f0c8u;

// Every line copies one marked prototype and takes its own text: the marks
// are one record for all of them.
void BM_MarkedLinesFromPrototype(benchmark::State& state)
{
    const QStringList texts = markedTexts();
    FileLine prototype;
    prototype.setHighlight(insertedColor);
    prototype.setDecorations({LineDecoration{LineDecorationType::background, insertedColor, 0, 24}});
    measureMarks(state, [&](int i) {
        FileLine line = prototype;
        line.setContent(texts[i]);
        return line;
    });
}
BENCHMARK(BM_MarkedLinesFromPrototype)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same marks set line by line: a record and a decoration list each.
void BM_MarkedLinesBySetters(benchmark::State& state)
{
    const QStringList texts = markedTexts();
    measureMarks(state, [&](int i) {
        FileLine line(texts[i]);
        line.setHighlight(insertedColor);
        line.setDecorations({LineDecoration{LineDecorationType::background, insertedColor, 0, 24}});
        return line;
    });
}
BENCHMARK(BM_MarkedLinesBySetters)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
