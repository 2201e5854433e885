// Painting benchmarks of the editor view, offscreen into a 1920 x 1080 image:
// one and two panes of highlighted G-code, a jump to the end of a 2 M-line
// document, and a visible line of 1 000 000 characters.
#include "code_editor/controllers/controller.h"
#include "code_editor/file/file_service.h"
#include "code_editor/highlight/gcode_highlighter.h"
#include "code_editor/theme/editor_fonts.h"
#include "code_editor/view/controller_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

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
