// Painting benchmarks of the editor view, offscreen into a 1920 x 1080 image:
// one and two panes of highlighted G-code, a jump to the end of a 2 M-line
// document, and a visible line of 1 000 000 characters; and one keystroke
// into the real editor widget, key to the pane painted and the window
// flushed, as the program takes it.
#include "code_editor/controllers/controller.h"
#include "code_editor/controllers/editor_controller.h"
#include "code_editor/file/file_service.h"
#include "code_editor/highlight/gcode_highlighter.h"
#include "code_editor/input/qt_environment.h"
#include "code_editor/theme/editor_fonts.h"
#include "code_editor/view/controller_view.h"
#include "code_editor/view/editor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QWindow>

#include <cstdio>
#include <memory>

using namespace code_editor;

namespace {

QByteArray gcode(int lines)
{
    QRandomGenerator rng(1);
    QByteArray out = "%\nO1000 (BENCH)\n";
    out.reserve(lines * 40);
    for (int i = 0; i < lines; ++i) {
        switch (i % 7) {
        case 0:
            out += "N" + QByteArray::number(i * 10) + " G0 X" + QByteArray::number(rng.bounded(500)) + ".5 Y-" +
                   QByteArray::number(rng.bounded(500)) + " Z2. M3 S1200\n";
            break;
        case 3:
            out += "N" + QByteArray::number(i * 10) + " (ROUGHING PASS " + QByteArray::number(i) + ")\n";
            break;
        case 5:
            out += "N" + QByteArray::number(i * 10) + " #101=[#100+2.5]*SIN[30] G2 X10. Y5. R5. F300\n";
            break;
        default:
            out += "N" + QByteArray::number(i * 10) + " G1 X" + QByteArray::number(rng.bounded(500)) + ".125 Y" +
                   QByteArray::number(rng.bounded(500)) + ".75 F" + QByteArray::number(100 + rng.bounded(9000)) +
                   "\n";
        }
    }
    out += "M30\n%";
    return out;
}

struct Bench {
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    GCodeHighlighter highlighter{false};
    std::shared_ptr<const EditorTheme> theme = std::make_shared<const EditorTheme>(
        Brightness::light, 0xFF0078D4, false, true, false, std::nullopt, 4, false, ligatureCodeStyle(),
        EditorTheme::defaultNumberTextStyle());
    std::vector<std::shared_ptr<FileService>> docs;
    std::vector<std::unique_ptr<Controller>> panes;
    std::vector<std::unique_ptr<ControllerView>> views;
    QImage image{1920, 1080, QImage::Format_ARGB32_Premultiplied};

    Bench(const QByteArray& bytes, int paneCount, int rows)
    {
        registerEditorFonts();
        for (int i = 0; i < paneCount; ++i) {
            docs.push_back(std::shared_ptr<FileService>(FileService::openContentSync(bytes, std::nullopt,
                                                                                     FileIOState::writable)));
            panes.push_back(std::make_unique<Controller>(docs.back(), &ControllerParams::def, ControllerScrollers{},
                                                         EditorEnvironment{&keys, &clipboard}));
            auto view = std::make_unique<ControllerView>();
            ControllerView::Inputs in;
            in.controller = panes.back().get();
            in.theme = theme;
            in.highlighter = &highlighter;
            in.active = i == 0;
            in.focused = true;
            in.primary = true;
            view->setInputs(in);
            view->resize(1920 / paneCount, rows * view->lineHeight() + ControllerView::horizontalBarSpace);
            view->updateScrollLayout();
            views.push_back(std::move(view));
        }
    }
    void paint()
    {
        QPainter p(&image);
        int x = 0;
        for (auto& v : views) {
            p.save();
            p.translate(x, 0);
            v->paintAll(p, v->rect());
            p.restore();
            x += v->width();
        }
    }
};

void BM_OnePane60Rows(benchmark::State& state)
{
    Bench b(gcode(5000), 1, 60);
    b.panes[0]->moveTo(20, 5);
    b.paint();
    for (auto _ : state)
        b.paint();
    state.counters["rows"] = b.views[0]->lastPaintedRows();
}
BENCHMARK(BM_OnePane60Rows)->Unit(benchmark::kMillisecond);

// Every paint shows rows never highlighted before (a page down each time).
void BM_OnePane60RowsFreshRows(benchmark::State& state)
{
    Bench b(gcode(2000000 / 4), 1, 60);
    double offset = 0;
    for (auto _ : state) {
        offset += 60 * b.views[0]->lineHeight();
        b.panes[0]->scrollController().jumpTo(offset);
        b.paint();
    }
    state.counters["highlighted"] = b.views[0]->lastHighlightedRows();
}
BENCHMARK(BM_OnePane60RowsFreshRows)->Unit(benchmark::kMillisecond);

void BM_TwoPanes60Rows(benchmark::State& state)
{
    Bench b(gcode(5000), 2, 60);
    b.paint();
    for (auto _ : state)
        b.paint();
}
BENCHMARK(BM_TwoPanes60Rows)->Unit(benchmark::kMillisecond);

// A jump from the top to the end of a 2 M-line document and the paint that
// follows; each round lands a little higher up, so every paint meets rows
// it has never highlighted (the row cache does not help).
void BM_JumpToLastLineOf2MLines(benchmark::State& state)
{
    Bench b(gcode(2000000), 1, 60);
    Controller& pane = *b.panes[0];
    b.paint();
    int round = 0;
    const double lh = b.views[0]->lineHeight();
    for (auto _ : state) {
        const int target = pane.lineCount() - 1 - (round++ % 10000) * 61;
        pane.moveTo(target);
        pane.scrollController().jumpTo((target + 1) * lh - pane.scrollController().viewportExtent());
        b.paint();
    }
    state.counters["highlighted"] = b.views[0]->lastHighlightedRows();
}
BENCHMARK(BM_JumpToLastLineOf2MLines)->Unit(benchmark::kMillisecond);

void BM_LineOf1MCharacters(benchmark::State& state)
{
    QByteArray line;
    line.reserve(1000000);
    while (line.size() < 1000000)
        line += "X1.5 Y-2.25 ";
    line.truncate(1000000);
    Bench b("G0 X0\n" + line + "\nM30", 1, 60);
    b.panes[0]->moveTo(1, 500000);
    b.panes[0]->horizontalScrollController().jumpTo(500000 * b.views[0]->measure().xPos(u"X") - 800);
    b.paint();
    for (auto _ : state)
        b.paint();
}
BENCHMARK(BM_LineOf1MCharacters)->Unit(benchmark::kMillisecond);

// The first paint of the long line (its highlighting included).
void BM_LineOf1MCharactersFirstPaint(benchmark::State& state)
{
    QByteArray line;
    line.reserve(1000000);
    while (line.size() < 1000000)
        line += "X1.5 Y-2.25 ";
    line.truncate(1000000);
    Bench b("G0 X0\n" + line + "\nM30", 1, 60);
    for (auto _ : state) {
        state.PauseTiming();
        b.docs[0]->textManager().setLineError(1, std::nullopt);
        b.docs[0]->textManager().insert(Position(1, 0), QStringLiteral("N"));
        state.ResumeTiming();
        b.paint();
    }
}
BENCHMARK(BM_LineOf1MCharactersFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// A program of `size` bytes as bench/make_gcode.py writes them: CR LF
// blocks of ~36 bytes, M30, then '%' up to the size (the last line).
QByteArray programOfSize(qsizetype size)
{
    QRandomGenerator rng(1);
    QByteArray out = "%\r\nO1000 (BENCH)\r\n";
    out.reserve(size);
    for (int n = 10;; n += 10) {
        char line[96];
        const int len = std::snprintf(line, sizeof line, "N%d G1 X%.3f Y%.3f F%d\r\n", n,
                                      rng.bounded(1000.0) - 500, rng.bounded(1000.0) - 500,
                                      100 + static_cast<int>(rng.bounded(8900)));
        if (out.size() + len + 5 > size)
            break;
        out.append(line, len);
    }
    out += "M30\r\n";
    out += QByteArray(size - out.size(), '%');
    return out;
}

// Counts the paint events of one widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// One keystroke at the end of a program of range(0) bytes, from the key
// press to the pane painted and the window flushed: the real Editor in a
// shown window of the program's size (offscreen), the program's keyboard
// state, highlighter and theme; the press and release go to the window, as
// the window system's do, and the event loop turns until the pane has
// painted. Typing 'x' and erasing it in turn keeps the document as it was.
void BM_KeystrokeAtTheEnd(benchmark::State& state)
{
    registerEditorFonts();
    QtKeyboardState& keyboard = installQtEditorEnvironment();
    GCodeHighlighter highlighter{false};
    std::shared_ptr<FileService> doc(
        FileService::openContentSync(programOfSize(state.range(0)), std::nullopt, FileIOState::writable));
    const ControllerParamsProvider params = &ControllerParams::def;
    std::unique_ptr<EditorController> controller = EditorController::singleSync(params, doc);
    QWidget window;
    window.resize(1100, 800);
    Editor::Inputs in;
    in.controller = controller.get();
    in.theme = std::make_shared<const EditorTheme>(Brightness::light, 0xFF0078D4, false, true, false, std::nullopt,
                                                   4, false, ligatureCodeStyle(),
                                                   EditorTheme::defaultNumberTextStyle());
    in.highlighter = &highlighter;
    in.keyboard = &keyboard;
    auto* editor = new Editor(in, &window);
    editor->resize(window.size());
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && wait.elapsed() < 10000)
        QApplication::processEvents();
    window.activateWindow();
    editor->setFocus();
    Controller& pane = *controller->activeController();
    const int last = pane.lineCount() - 1;
    const int lastLength = doc->textManager().line(last).length();
    pane.moveTo(last, lastLength, false);
    QApplication::processEvents();
    PaintCounter counter;
    editor->panes().front()->installEventFilter(&counter);
    QWindow* target = window.windowHandle();
    bool erase = false;
    for (auto _ : state) {
        const int key = erase ? Qt::Key_Backspace : Qt::Key_X;
        const QString text = erase ? QStringLiteral("\b") : QStringLiteral("x");
        const int before = counter.paints;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
        wait.restart();
        while (counter.paints == before && wait.elapsed() < 5000)
            QApplication::processEvents();
        if (counter.paints == before) {
            state.SkipWithError("the pane did not paint after a key");
            break;
        }
        erase = !erase;
    }
    // After an odd number of keys the 'x' is still there.
    if (doc->textManager().line(last).length() != lastLength + (erase ? 1 : 0))
        state.SkipWithError("the keys did not reach the pane");
    state.counters["lines"] = pane.lineCount();
}
BENCHMARK(BM_KeystrokeAtTheEnd)->Arg(100 * 1000)->Arg(64 * 1024 * 1024)->Unit(benchmark::kMillisecond);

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
