// The export of a 64 MiB program for a machine that formats, writes CRLF
// and Latin-1: the whole worker side of an export, from the copy of the
// editor's lines to the file on disk. Target: at most 1.5 s.

#include "veltra_edit/features/exportnc/export_conversion.h"
#include "gtools/gcode_formatter.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace veltra_edit::exportnc;
using code_editor::FileLine;

namespace {

std::vector<FileLine> program(qsizetype bytes) {
    std::vector<FileLine> lines;
    lines.emplace_back(QStringLiteral("%"));
    lines.emplace_back(QStringLiteral("START"));
    lines.emplace_back(QStringLiteral("O1000 (PLATE \u00d88 - DESCRIPTION)"));
    qsizetype size = 0;
    for (int n = 1; size < bytes; ++n) {
        QString text = n % 7 == 0 ? QStringLiteral("(PASS %1)").arg(n)
                     : n % 11 == 0 ? QStringLiteral("N%1 G0 Z5. 'retract").arg(n)
                     : n % 13 == 0 ? QString()
                                    : QStringLiteral("N%1 G1 X%2.125 Y-%3.5 Z-1.25 F1200").arg(n).arg(n % 500).arg(n % 300);
        size += text.size() + 2;  // as read from a CRLF file
        lines.emplace_back(std::move(text));
    }
    lines.emplace_back(QStringLiteral("M30"));
    return lines;
}

void BM_Export64MiB(benchmark::State &state) {
    const std::vector<FileLine> source = program(64 * 1024 * 1024 - 4096);
    MachineConfig machine = MachineConfig::empty();
    machine.encoding = code_editor::FileEncoding::latin1;
    machine.eol = code_editor::EOL::crlf;
    machine.exportFormat = true;
    machine.exportRemoveComments = true;
    machine.exportRemoveEmptyLine = true;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("O1000.H"));
    qint64 written = 0;
    double copy = 0, convert = 0, encode = 0, write = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The copy the UI thread makes of the document (in slices, between
        // which the window goes on).
        std::vector<FileLine> lines = source;
        copy += double(clock.restart());
        ExportProgress progress;
        const ExportedText text = exportText(std::move(lines), machine, &progress);
        convert += double(clock.restart());
        const EncodedExport bytes = encodeExport(text, machine.encoding);
        encode += double(clock.restart());
        writeExport(path, bytes.bytes, code_editor::localFileSystem());
        write += double(clock.restart());
        written = bytes.bytes.size();
    }
    const double runs = double(state.iterations());
    state.counters["copy ms"] = copy / runs;
    state.counters["convert ms"] = convert / runs;
    state.counters["encode ms"] = encode / runs;
    state.counters["write ms"] = write / runs;
    state.counters["lines"] = double(source.size());
    state.counters["written MiB"] = double(written) / (1024 * 1024);
}
BENCHMARK(BM_Export64MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Where the time goes: each rewrite alone over the same program.
void BM_Steps(benchmark::State &state) {
    using gtools::GCodeFormatter;
    const std::vector<FileLine> source = program(64 * 1024 * 1024 - 4096);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: benchmark::DoNotOptimize(std::vector<FileLine>(source)); break;
        case 1: benchmark::DoNotOptimize(GCodeFormatter::removeEditorCommentLines(source)); break;
        case 2: benchmark::DoNotOptimize(GCodeFormatter::removeCommentLines(source, {true})); break;
        case 3: benchmark::DoNotOptimize(GCodeFormatter::machineLines(source, {true, true, false, false, true})); break;
        }
    }
}
BENCHMARK(BM_Steps)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
