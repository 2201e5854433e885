// The NC tools on a 64 MiB program in the program's own path: the document
// as the open path stores it, the rewrite on the worker pool through
// rewriteDocument, the result installed into the document, then undo; each
// beside a GNU tool or python3 doing comparable text work on the same file
// in the same iteration, so both see the same machine load.
//
// Counters: undo_ms (the undo after the rewrite, all its steps); peer_s (the peer's wall
// time, process start included) and ratio (peer time over ours, iteration
// mean); ui_step_ms (the longest single turn of the event loop while the
// rewrite ran: what the window would have been blocked for); drop_redo_ms
// (freeing the undone rewrite's lines when a new edit drops it); doc_MiB (what
// the opened document added to the process); peak_x_doc (the process's peak
// during the rewrite, above its size before the document was opened, over
// doc_MiB: the budget is 3).
//
// The program (VELTRA_NC_BENCH_FILE, default /tmp/veltra_bench_nc_64m.nc)
// is made on first use: numbered blocks with coordinates, a comment on
// every third block, so that every tool changes nearly every line.
#include "code_editor/controllers/controller.h"
#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"
#include "code_editor/notifier/manual_timer.h"
#include "gtools/gcode_analyser.h"
#include "gtools/gcode_formatter.h"
#include "gtools/gcode_renumber.h"
#include "veltra_edit/features/format/document_rewrite.h"
#include "veltra_edit/features/format/format_feature.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QtConcurrent>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

using namespace code_editor;
using namespace veltra_edit::format;

namespace {

QString benchFile()
{
    const char* env = std::getenv("VELTRA_NC_BENCH_FILE");
    const QString path = env ? QString::fromLocal8Bit(env) : QStringLiteral("/tmp/veltra_bench_nc_64m.nc");
    if (QFile::exists(path))
        return path;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> coord(-500, 500);
    std::uniform_int_distribution<int> feed(100, 9000);
    QByteArray out = "%\r\nO1000 (BENCH)\r\n";
    const qsizetype size = 64 * 1024 * 1024;
    out.reserve(size + 64);
    char line[128];
    for (long n = 10;; n += 10) {
        const int k = std::snprintf(line, sizeof line, "N%ld G01 X%.3f Y%.3f F%d%s\r\n", n, coord(rng), coord(rng),
                                    feed(rng), n % 30 == 0 ? " (PASS  2)" : "");
        if (out.size() + k + 5 > size)
            break;
        out.append(line, k);
    }
    out += "M30\r\n";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(out);
    return path;
}

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return 0;
}

// Starts the peak (VmHWM) again from the present size.
void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

struct Program {
    long baseKiB = 0;
    long docKiB = 0;
    std::shared_ptr<FileService> doc;
    ManualTimerFactory timers;
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    std::unique_ptr<Controller> pane;

    Program()
    {
        const QString path = benchFile();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        baseKiB = statusKiB("VmRSS:");
        QByteArray bytes = f.readAll();
        doc = std::shared_ptr<FileService>(
            FileService::openContentSync(bytes, std::nullopt, FileIOState::writable, false, path));
        bytes = QByteArray();
        docKiB = statusKiB("VmRSS:") - baseKiB;
        pane = std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{},
                                            EditorEnvironment{&keys, &clipboard, &timers});
    }
};

Program& program()
{
    static Program p;
    return p;
}

// Runs the rewrite to its end, turning the event loop as the window would;
// answers the longest turn in ms.
double runRewrite(Program& p, RewriteFunction rewrite)
{
    RewriteOptions options;
    options.workerThreshold = 0;
    options.progress = [](std::function<void()>) { return std::function<void()>([] {}); };
    Controller* pane = p.pane.get();
    auto task = rewriteDocument([pane] { return pane; }, std::move(rewrite), options);
    auto done = std::make_shared<bool>(false);
    task.then([done](std::optional<QString>) { *done = true; });
    double longest = 0;
    while (!*done) {
        QElapsedTimer turn;
        turn.start();
        // Waits for the next event as the window's idle loop does.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    }
    return longest;
}

double peerSeconds(const QString& program, const QStringList& args)
{
    QProcess peer;
    peer.setStandardOutputFile(QProcess::nullDevice());
    const auto start = std::chrono::steady_clock::now();
    peer.start(program, args);
    peer.waitForFinished(300'000);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void runTool(benchmark::State& state, const RewriteFunction& rewrite, int steps, const QString& peer,
             const QStringList& peerArgs)
{
    Program& p = program();
    TextManager& tm = p.doc->textManager();
    const QString path = benchFile();
    double undoTotal = 0, peerTotal = 0, ratioTotal = 0, stepMax = 0, peakMax = 0, dropMax = 0;
    for (auto _ : state) {
        const double peerTime = peerSeconds(peer, QStringList(peerArgs) << path);
        // Each run starts from the document alone: no redo step of the run
        // before, and the memory the allocator kept from it given back.
        tm.resetHistory();
        malloc_trim(0);
        resetPeak();
        const auto start = std::chrono::steady_clock::now();
        stepMax = std::max(stepMax, runRewrite(p, rewrite));
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ours);
        peakMax = std::max(peakMax, double(statusKiB("VmHWM:") - p.baseKiB) / double(p.docKiB));
        const auto undoStart = std::chrono::steady_clock::now();
        for (int i = 0; i < steps; ++i)
            tm.undo();
        undoTotal += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - undoStart).count();
        // A new edit after the undo drops the redo step, and its lines are
        // freed on the UI thread then.
        const auto dropStart = std::chrono::steady_clock::now();
        tm.resetHistory();
        dropMax = std::max(dropMax,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - dropStart).count());
        peerTotal += peerTime;
        ratioTotal += peerTime / ours;
    }
    const double n = double(state.iterations());
    state.counters["undo_ms"] = undoTotal / n;
    state.counters["peer_s"] = peerTotal / n;
    state.counters["ratio"] = ratioTotal / n;
    state.counters["ui_step_ms"] = stepMax;
    state.counters["drop_redo_ms"] = dropMax;
    state.counters["doc_MiB"] = p.docKiB / 1024.0;
    state.counters["peak_x_doc"] = peakMax;
    state.counters["lines"] = tm.lineCount();
}

RewriteOutcome fromFormatted(gtools::FormattedLines r)
{
    RewriteOutcome out;
    out.lines = std::move(r.lines);
    out.blocks = std::move(r.blocks);
    out.removed = std::move(r.removed);
    return out;
}

RewriteOutcome fromRenumbered(gtools::RenumberResult r)
{
    RewriteOutcome out;
    if (r.ok()) {
        out.lines = std::move(*r.lines);
        out.blocks = std::move(r.blocks);
    } else
        out.error = r.error;
    return out;
}

// python3 renumbering the blocks as the tool does: split at the line ends,
// a new number in front of each numbered block, joined again.
const QString pythonRenumber = QStringLiteral(
    "import sys\n"
    "lines = open(sys.argv[1], 'rb').read().decode('latin-1').split('\\r\\n')\n"
    "out = []\n"
    "n = 5\n"
    "for l in lines:\n"
    "    if l.startswith('N'):\n"
    "        out.append('N%d %s' % (n, l.split(' ', 1)[-1]))\n"
    "        n += 5\n"
    "    else:\n"
    "        out.append(l)\n"
    "sys.stdout.write('\\r\\n'.join(out))\n");

void BM_MachineFormatting(benchmark::State& state)
{
    runTool(state,
            [](gtools::LineRange lines, const gtools::Slicing& how) {
                return fromFormatted(gtools::GCodeFormatter::machineLines(lines, {true, true, false, false, false}, how));
            },
            1, QStringLiteral("sed"), {QStringLiteral("-E"), QStringLiteral("s/ +//g")});
}
BENCHMARK(BM_MachineFormatting)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ReadableFormatting(benchmark::State& state)
{
    runTool(state,
            [](gtools::LineRange lines, const gtools::Slicing& how) {
                return veltra_edit::FormatFeature::readableLines(lines, {false, true}, how);
            },
            2, QStringLiteral("sed"),
            {QStringLiteral("-E"), QStringLiteral("s/ +//g; s/([^ ])([A-Z(])/\\1 \\2/g")});
}
BENCHMARK(BM_ReadableFormatting)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_CommentRemoval(benchmark::State& state)
{
    runTool(state,
            [](gtools::LineRange lines, const gtools::Slicing& how) {
                return fromFormatted(gtools::GCodeFormatter::removeCommentLines(lines, {true}, how));
            },
            1, QStringLiteral("sed"), {QStringLiteral("-E"), QStringLiteral("s/\\([^)]*\\)//g")});
}
BENCHMARK(BM_CommentRemoval)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Renumbering(benchmark::State& state)
{
    const gtools::RenumberCfg cfg{gtools::RenumberFormatType::anc, 5, 5, true, false};
    runTool(state,
            [cfg](gtools::LineRange lines, const gtools::Slicing& how) {
                return fromRenumbered(gtools::GCodeRenumber::renumberLines(lines, cfg, how));
            },
            1, QStringLiteral("python3"), {QStringLiteral("-c"), pythonRenumber});
}
BENCHMARK(BM_Renumbering)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_NumberRemoval(benchmark::State& state)
{
    runTool(state,
            [](gtools::LineRange lines, const gtools::Slicing& how) {
                return fromRenumbered(gtools::GCodeRenumber::removeLines(lines, {gtools::RenumberFormatType::anc}, how));
            },
            1, QStringLiteral("sed"), {QStringLiteral("-E"), QStringLiteral("s/^N[0-9]+ *//")});
}
BENCHMARK(BM_NumberRemoval)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The analysis panes' first fill of the opened program, as the editor tab
// runs it: a snapshot of the document analysed on the worker pool, beside
// python3 reading the file, splitting it into lines and counting the
// address letters in them (gtools/bench/analyse_peer.sh's split+count).
void BM_AnalysisFirstFill(benchmark::State& state)
{
    Program& p = program();
    const QString path = benchFile();
    const QString splitAndCount = QStringLiteral(
        "import sys\n"
        "lines = open(sys.argv[1], encoding='utf-8', newline='').read().splitlines()\n"
        "print(len(lines), [sum(l.count(c) for l in lines) for c in 'XYZABCFST'])\n");
    double peerTotal = 0, ratioTotal = 0;
    for (auto _ : state) {
        const double peerTime = peerSeconds(QStringLiteral("python3"), {QStringLiteral("-c"), splitAndCount, path});
        const auto start = std::chrono::steady_clock::now();
        const TextManager& tm = p.doc->textManager();
        std::shared_ptr<const LineStore> lines = tm.snapshot();
        const std::int64_t from = tm.posSTART();
        QFuture<gtools::GCodeAnalyse> future = QtConcurrent::run([lines, from] {
            return gtools::GCodeAnalyser::analysis(from, LinesView(lines.get(), 0, lines->size()));
        });
        QFutureWatcher<gtools::GCodeAnalyse> watcher;
        watcher.setFuture(future);
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(future.result().programs.size());
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ours);
        peerTotal += peerTime;
        ratioTotal += peerTime / ours;
    }
    state.counters["peer_s"] = peerTotal / double(state.iterations());
    state.counters["ratio"] = ratioTotal / double(state.iterations());
}
BENCHMARK(BM_AnalysisFirstFill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
