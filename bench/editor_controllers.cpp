// Editing-core benchmarks on a generated 2 000 000-line document: typing with
// the find bar closed and open (matches kept current), a line break with the
// bar open (later matches move), replace-all of 200 000 matches and its
// undo, find-next across the whole document, a full search, and a click on
// a 100 000-character line.
#include "code_editor/controllers/controller.h"
#include "code_editor/find/find_history.h"
#include "code_editor/notifier/manual_timer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace code_editor;

namespace {

constexpr int documentLines = 2'000'000;
// Every tenth line carries "MARK": 200 000 matches.
constexpr int markEvery = 10;

struct Bench {
    ManualTimerFactory timers;
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    FocusNode focus;
    std::shared_ptr<FileService> doc;
    std::unique_ptr<Controller> pane;

    explicit Bench(const QByteArray& bytes)
    {
        FileIO io;
        io.favUtf8 = true;
        doc = std::shared_ptr<FileService>(FileService::openContentSync(bytes, io));
        doc->textManager().setTimerFactory(&timers);
        pane = std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{},
                                            EditorEnvironment{&keys, &clipboard, &timers});
    }
    void type(QChar c)
    {
        keys.press(Key::other);
        pane->keyEvent(KeyInput{Key::other, QString(c)});
        keys.release(Key::other);
        timers.runDue(); // the after-change hook, as the next turn of the event loop
    }
};

QByteArray program()
{
    QByteArray out;
    out.reserve(documentLines * 28);
    for (int i = 0; i < documentLines; ++i) {
        out += "N";
        out += QByteArray::number(i);
        out += i % markEvery == 0 ? " G01 MARK X" : " G01 X";
        out += QByteArray::number(i % 997);
        out += ".5 Y-2\n";
    }
    out.chop(1);
    return out;
}

// One document at a time (each is a few hundred MiB), kept across the
// repeated calls of one benchmark and rebuilt after a state-changing one.
Bench& bench(bool fresh = false)
{
    static std::unique_ptr<Bench> b;
    if (!b || fresh) {
        b.reset();
        b = std::make_unique<Bench>(program());
    }
    return *b;
}

void BM_TypeCharFindClosed(benchmark::State& state)
{
    Bench& b = bench();
    b.pane->cancel();
    b.pane->moveTo(documentLines / 2, 3);
    for (auto _ : state)
        b.type(u'x');
    state.counters["lines"] = b.pane->lineCount();
}
BENCHMARK(BM_TypeCharFindClosed)->Unit(benchmark::kMicrosecond);

void BM_TypeCharFindOpen(benchmark::State& state)
{
    Bench& b = bench();
    b.pane->find();
    b.pane->doFind(FindData{"MARK"});
    b.pane->moveTo(documentLines / 2, 3);
    for (auto _ : state)
        b.type(u'x');
    state.counters["matches"] = b.pane->findController().resultCount();
    b.pane->cancel();
}
BENCHMARK(BM_TypeCharFindOpen)->Unit(benchmark::kMicrosecond);

void BM_NewLineFindOpen(benchmark::State& state)
{
    Bench& b = bench();
    b.pane->find();
    b.pane->doFind(FindData{"MARK"});
    b.pane->moveTo(10, 3);
    for (auto _ : state) {
        b.pane->newLine();
        b.timers.runDue();
    }
    state.counters["matches"] = b.pane->findController().resultCount();
    b.pane->cancel();
}
BENCHMARK(BM_NewLineFindOpen)->Unit(benchmark::kMicrosecond);

void BM_FullSearch(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state)
        b.pane->doFind(FindData{"MARK X1[0-9]", "", false, false, true}, false);
    state.counters["matches"] = b.pane->findController().resultCount();
    b.pane->cancel();
}
BENCHMARK(BM_FullSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindNextAcrossDocument(benchmark::State& state)
{
    Bench& b = bench();
    // One match, on the last line: the step crosses the whole document.
    const int last = b.pane->lineCount() - 1;
    b.pane->document().insert(Position(last, 0), QStringLiteral("ONLYHERE "));
    b.pane->find();
    b.pane->doFind(FindData{"ONLYHERE"});
    for (auto _ : state) {
        state.PauseTiming();
        b.pane->moveTo(0, 0);
        b.pane->resetSelection();
        state.ResumeTiming();
        b.pane->onFindNext();
    }
    b.pane->cancel();
    b.pane->undo();
    b.timers.runDue();
}
BENCHMARK(BM_FindNextAcrossDocument)->Unit(benchmark::kMicrosecond);

void BM_ReplaceAll200k(benchmark::State& state)
{
    Bench& b = bench(true);
    b.pane->find();
    b.pane->doFind(FindData{"MARK"});
    state.counters["matches"] = b.pane->findController().resultCount();
    for (auto _ : state) {
        b.pane->onReplaceAll(b.focus, QStringLiteral("DONE"));
        b.timers.runDue();
        state.PauseTiming();
        b.pane->undo();
        b.timers.runDue();
        b.pane->doFind(FindData{"MARK"});
        state.ResumeTiming();
    }
    b.pane->cancel();
}
BENCHMARK(BM_ReplaceAll200k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The text model's share of replace-all: writing a whole new text back in
// one undoable step, with the find bar closed.
void BM_SetAllBaseline(benchmark::State& state)
{
    Bench& b = bench(true);
    TextManager& tm = b.pane->document();
    const QString replaced = tm.text().replace(QStringLiteral("MARK"), QStringLiteral("DONE"));
    for (auto _ : state) {
        tm.setAll(replaced);
        b.timers.runDue();
        state.PauseTiming();
        tm.undo();
        b.timers.runDue();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetAllBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoReplaceAll200k(benchmark::State& state)
{
    Bench& b = bench(true);
    for (auto _ : state) {
        state.PauseTiming();
        b.pane->doFind(FindData{"MARK"}, false);
        b.pane->onReplaceAll(b.focus, QStringLiteral("DONE"));
        b.timers.runDue();
        state.ResumeTiming();
        b.pane->undo(); // one step brings all 200 000 back
        b.timers.runDue();
    }
    state.counters["marks"] = static_cast<double>(b.pane->document().getLinesText(0, 100).count(QStringLiteral("MARK")));
    b.pane->cancel();
}
BENCHMARK(BM_UndoReplaceAll200k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClickOnALongLine(benchmark::State& state)
{
    std::shared_ptr<FileService> doc(FileService::openContentSync(QByteArray(100'000, 'x')));
    ManualTimerFactory timers;
    doc->textManager().setTimerFactory(&timers);
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    Controller pane(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard, &timers});
    pane.horizontalScrollController().setLayout(100'000, 1e6, 800);
    pane.horizontalScrollController().jumpTo(500'000);
    const MonospaceTextMeasure measure;
    for (auto _ : state)
        benchmark::DoNotOptimize(pane.screenToPos(QPointF(400, 10), measure, 20, 30));
}
BENCHMARK(BM_ClickOnALongLine)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FindHistory::instance().clear();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
