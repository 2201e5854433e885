// The NC tools on a 64 MiB program in the program's own path, from the key
// that confirms the tool's dialog to the new text painted: a kit dialog
// (the options card of machine formatting, the same card, toggles and
// buttons as every tool's) on a frame of its own, answered by Enter; the
// rewrite on the worker pool through rewriteDocument, the result installed
// into the document, and the editor's view painted; then undo. The dialog
// answers once its card is gone, on the next turn of the event loop; its
// 120 ms closing fade runs on meanwhile and is waited for neither here nor
// in the program. Each tool runs beside a GNU tool or python3 doing
// comparable text work on the same file in the same iteration, so both see
// the same machine load.
//
// Counters: answer_ms (Enter to the dialog's answer, the card gone);
// paint_ms (the view's paint of the new text); undo_ms (the undo after the
// rewrite, all its steps); peer_s (the peer's wall time, process start
// included) and ratio (peer time over ours, iteration mean); ui_step_ms
// (the longest time the event loop could not turn while the tool ran: a
// 1 ms heartbeat's longest gap, what the window would have been blocked
// for); drop_redo_ms (freeing the undone rewrite's lines when a new edit
// drops it); doc_MiB (what the opened document added to the process);
// peak_x_doc (the process's peak during the rewrite, above its size before
// the document was opened, over doc_MiB: the budget is 3).
//
// The program (VELTRA_NC_BENCH_FILE, default /tmp/veltra_bench_nc_64m.nc)
// is made on first use: numbered blocks with coordinates, a comment on
// every third block, so that every tool changes nearly every line.
#include "code_editor/controllers/controller.h"
#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"
#include "code_editor/highlight/gcode_highlighter.h"
#include "code_editor/notifier/manual_timer.h"
#include "code_editor/theme/editor_fonts.h"
#include "code_editor/view/controller_view.h"
#include "gtools/gcode_analyser.h"
#include "gtools/gcode_formatter.h"
#include "gtools/gcode_renumber.h"
#include "veltra_edit/features/format/document_rewrite.h"
#include "veltra_edit/features/format/format_dialogs.h"
#include "veltra_edit/features/format/format_feature.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/frame/frame_host.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QTimer>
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
    // The window the dialogs open on (the kit's root frame), and the pane's
    // view, painted into an image of the program window's editor size.
    veltraui::NavigatorKeyPtr frameKey = std::make_shared<veltraui::NavigatorKey>();
    std::unique_ptr<veltraui::FrameHost> frame;
    GCodeHighlighter highlighter{false};
    std::unique_ptr<ControllerView> view;
    QImage screen{1100, 500, QImage::Format_ARGB32_Premultiplied};

    Program()
    {
        // The window first, so that what it takes is not counted as the
        // document's.
        frame = std::make_unique<veltraui::FrameHost>(frameKey);
        frame->resize(1100, 800);
        frame->show();
        veltraui::rootNavigatorKey() = frameKey;
        registerEditorFonts();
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
        view = std::make_unique<ControllerView>();
        ControllerView::Inputs in;
        in.controller = pane.get();
        in.theme = std::make_shared<const EditorTheme>(Brightness::light, 0xFF0078D4, false, true, false, std::nullopt,
                                                       4, false, ligatureCodeStyle(),
                                                       EditorTheme::defaultNumberTextStyle());
        in.highlighter = &highlighter;
        in.active = true;
        in.focused = true;
        in.primary = true;
        view->setInputs(in);
        view->resize(screen.size());
        view->updateScrollLayout();
    }

    // The text as the window shows it; answers the ms it took.
    double paint()
    {
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&screen);
        view->paintAll(painter, view->rect());
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
};

Program& program()
{
    static Program p;
    return p;
}

// When the steps of one run came about.
struct Marks {
    std::chrono::steady_clock::time_point answered;
    bool done = false;
};

// The tool as the program runs it: its dialog, then on the answer the
// rewrite of the whole document.
QCoro::Task<void> dialogThenRewrite(PaneLocator pane, RewriteFunction rewrite, std::shared_ptr<Marks> marks)
{
    auto dialog = std::make_shared<MachineFormatDialog>();
    auto shown = veltraui::showDialog<gtools::MachineFormatCfg>(dialog);
    const veltraui::DialogResponse<gtools::MachineFormatCfg> response = co_await std::move(shown);
    marks->answered = std::chrono::steady_clock::now();
    if (response.confirmed) {
        RewriteOptions options;
        options.workerThreshold = 0;
        options.progress = [](std::function<void()>) { return std::function<void()>([] {}); };
        auto run = rewriteDocument(std::move(pane), std::move(rewrite), options);
        co_await std::move(run);
    }
    marks->done = true;
}

struct Run {
    double answerMs = 0;
    double paintMs = 0;
    double stallMs = 0;
};

// Opens the dialog, presses Enter once it has faded in (the clock starts
// there) and turns the event loop as the window would until the new text
// is in, then paints it.
Run runFromDialog(Program& p, RewriteFunction rewrite, std::chrono::steady_clock::time_point& start)
{
    Controller* pane = p.pane.get();
    auto marks = std::make_shared<Marks>();
    auto task = dialogThenRewrite([pane] { return pane; }, std::move(rewrite), marks);
    veltraui::runDetached(std::move(task), "bench tool");
    QWidget* route = p.frame->topRoute();
    {
        // Its opening fade (167 ms) over, as a user sees it before pressing Enter.
        QEventLoop opening;
        QTimer::singleShot(250, &opening, &QEventLoop::quit);
        opening.exec();
    }
    // A heartbeat: its longest gap is the longest the loop could not turn.
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    double longest = 0;
    auto last = std::chrono::steady_clock::now();
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    start = std::chrono::steady_clock::now();
    last = start;
    beat.start();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(route, &enter);
    while (!marks->done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    beat.stop();
    Run r;
    r.answerMs = std::chrono::duration<double, std::milli>(marks->answered - start).count();
    r.stallMs = longest;
    r.paintMs = p.paint();
    return r;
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
    double undoTotal = 0, peerTotal = 0, ratioTotal = 0, stepMax = 0, peakMax = 0, dropMax = 0, answerTotal = 0,
           paintTotal = 0;
    for (auto _ : state) {
        const double peerTime = peerSeconds(peer, QStringList(peerArgs) << path);
        // Each run starts from the document alone: no redo step of the run
        // before, and the memory the allocator kept from it given back.
        tm.resetHistory();
        malloc_trim(0);
        resetPeak();
        std::chrono::steady_clock::time_point start;
        const Run run = runFromDialog(p, rewrite, start);
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ours);
        stepMax = std::max(stepMax, run.stallMs);
        answerTotal += run.answerMs;
        paintTotal += run.paintMs;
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
    state.counters["answer_ms"] = answerTotal / n;
    state.counters["paint_ms"] = paintTotal / n;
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
