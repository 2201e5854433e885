#include "veltra_edit/features/simulation/tovel2_controller.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"
#include "code_editor/notifier/manual_timer.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace veltra_edit::simulation;
using namespace code_editor;

namespace {

// A pane over a document, with manual timers so that the typing delay is
// under the test's control; background runs still need the event loop.
struct Simulation : ::testing::Test {
    ManualTimerFactory timers;
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    std::shared_ptr<FileService> doc;
    std::unique_ptr<Controller> pane;
    std::unique_ptr<Tovel2Controller> sim;
    veltra_edit::settings::Tovel2 settings;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int notifications = 0;

    void open(const QString &text, int inPlaceLimit = 5000, MachineType type = MachineType::milling) {
        sim.reset();
        pane.reset();
        doc = std::shared_ptr<FileService>(FileService::openContentSync(text.toUtf8(), std::nullopt));
        doc->textManager().setTimerFactory(&timers);
        pane = std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{},
                                            EditorEnvironment{&keys, &clipboard, &timers});
        Tovel2Controller::Hooks hooks;
        hooks.settings = [this] { return settings; };
        hooks.modifiers = [this] { return modifiers; };
        hooks.inPlaceLimit = inPlaceLimit;
        sim = std::make_unique<Tovel2Controller>(*pane, type, hooks);
        sim->addListener([this] { ++notifications; });
    }
    void TearDown() override {
        sim.reset();
        pane.reset();
    }
    // The worker's answer arrives through the event loop.
    void waitIdle() { ASSERT_TRUE(QTest::qWaitFor([this] { return !sim->running(); }, 60000)); }
    std::vector<int> hitsAt(double x, double y) {
        sim->updateHit(QPointF(x, y));
        return sim->currentHits().value_or(std::vector<int>{});
    }
};

QString longProgram(int moves, const char *tail = "") {
    QString text = QStringLiteral("G0 X0 Y0\nG1 F1000\n");
    text.reserve(moves * 16);
    for (int i = 0; i < moves; ++i) text += QStringLiteral("G1 X%1 Y%2\n").arg(i % 100).arg(i / 100);
    return text + QString::fromUtf8(tail);
}

}  // namespace

TEST_F(Simulation, MovesAreFoundByTheirLinesAndTheLinesByTheirMoves) {
    open(QStringLiteral("G0 X0 Y0\n"
                        "G0 X10 Y0\n"
                        "(comment)\n"
                        "G1 X10 Y10 F500\n"
                        "G2 X20 Y20 R10\n"
                        "G1 X20 Y0\n"));
    ASSERT_FALSE(sim->running());
    ASSERT_FALSE(sim->error()) << sim->error()->message.toStdString();
    ASSERT_TRUE(sim->result());
    EXPECT_EQ(sim->result()->instructions.size(), 7);  // one per line, the empty last one included
    // The first move (from the start position) is never drawn.
    EXPECT_EQ(sim->result()->path->vertices().front().line, 1);

    struct Case {
        double x, y;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {5, 0, {1}},        // the rapid move
        {10, 5, {3}},       // the feed move
        {10, 0, {3, 1}},    // the corner of both: the later line first
        {20, 10, {5}},
        {10 + 10 * (1 - M_SQRT1_2), 10 + 10 * M_SQRT1_2, {4}},  // on the arc around (20, 10)
        {15, 5, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(hitsAt(c.x, c.y), c.lines) << c.x << ", " << c.y;

    // Clicking a move puts the editor on its line; the tool stands at the
    // end of the move of the cursor's line, and a line without a move keeps
    // the tool where the last move left it.
    hitsAt(10, 5);
    sim->selectHit();
    EXPECT_EQ(pane->cursor().position().line(), 3);
    EXPECT_EQ(sim->toolPosition(), QPointF(10, 10));
    pane->moveTo(2, 0);
    EXPECT_EQ(sim->toolPosition(), QPointF(10, 0));
    EXPECT_EQ(sim->activeLine(), (Tovel2Range{2, 2}));
    EXPECT_EQ(sim->nextMoveLine(+1), 3);
    EXPECT_EQ(sim->nextMoveLine(-1), 1);
    EXPECT_NEAR(sim->moveSeconds(3), 10.0 / 500 * 60, 1e-4);
    // A selection's instructions, all of them or only the first few shown.
    pane->select(Position(1, 0), Position(4, 2));
    const auto &map = sim->result()->instructions;
    EXPECT_EQ(sim->currentInstruction(), (std::vector<const ::gcode::Instruction *>{&map.at(1), &map.at(2), &map.at(3),
                                                                                  &map.at(4)}));
    EXPECT_EQ(sim->currentInstruction(2), (std::vector<const ::gcode::Instruction *>{&map.at(1), &map.at(2)}));
}

TEST_F(Simulation, SelectionFollowsTheModifiers) {
    open(QStringLiteral("G0 X0 Y0\nG1 X10 Y0 F100\nG1 X10 Y10\nG1 X0 Y10\n"));
    hitsAt(5, 0);
    sim->selectHit();
    EXPECT_EQ(sim->selection(), (std::vector<int>{1}));
    modifiers = Qt::ShiftModifier;
    hitsAt(10, 5);
    sim->selectHit();
    EXPECT_EQ(sim->selection(), (std::vector<int>{1, 2}));
    modifiers = Qt::ControlModifier;
    hitsAt(5, 0);
    sim->selectHit();
    EXPECT_EQ(sim->selection(), (std::vector<int>{2}));
    modifiers = Qt::NoModifier;
    hitsAt(50, 50);
    sim->selectHit();
    EXPECT_FALSE(sim->selection());
}

TEST_F(Simulation, AnErrorNamesItsLineAndMarksIt) {
    open(QStringLiteral("G0 X0 Y0\nG1 X10 F100\nG1 X1.2.3\nG1 Y4\n"));
    ASSERT_TRUE(sim->error());
    EXPECT_EQ(sim->error()->line, 2);
    EXPECT_EQ(sim->error()->lines->size(), 5);
    EXPECT_EQ(sim->error()->lines->at(2), QStringLiteral("G1 X1.2.3"));
    EXPECT_TRUE(doc->textManager().line(2).error().has_value());

    // Fixing the line clears the error and the marker one second later.
    doc->textManager().replaceLines(2, 2, {FileLine(QStringLiteral("G1 X1.2"))}, {});
    timers.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(sim->error());
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(sim->error());
    EXPECT_FALSE(doc->textManager().line(2).error().has_value());
}

TEST_F(Simulation, SettingsRelaxTheInterpreterAtTheNextRun) {
    open(QStringLiteral("G0 X0 Y0\nM3 S1000\nG1 X10 F100\n"));
    ASSERT_TRUE(sim->error());
    EXPECT_EQ(sim->error()->line, 1);
    settings.ignoreUnknownMCode = true;
    sim->forceUpdate();
    EXPECT_FALSE(sim->error());
}

// The error mark is an annotation the document does not announce: when a
// run with other switches takes it away or puts it back, the pane tells
// its views, which repaint the line (not only when it is next clicked).
TEST_F(Simulation, TheEditorHearsWhenTheSwitchesTakeTheErrorMarkAwayOrBack) {
    open(QStringLiteral("G0 X0 Y0\nM3 S1000\nG1 X10 F100\n"));
    ASSERT_TRUE(doc->textManager().line(1).error().has_value());
    int told = 0;
    pane->addListener([&told] { ++told; });
    settings.ignoreUnknownMCode = true;
    sim->forceUpdate();
    EXPECT_FALSE(doc->textManager().line(1).error().has_value());
    EXPECT_GT(told, 0);
    told = 0;
    settings.ignoreUnknownMCode = false;
    sim->forceUpdate();
    EXPECT_TRUE(doc->textManager().line(1).error().has_value());
    EXPECT_GT(told, 0);
}

TEST_F(Simulation, LongProgramsRunOnAWorkerWithProgress) {
    open(longProgram(60000), 5000);
    EXPECT_TRUE(sim->running());  // the constructor returned before the run ended
    std::vector<double> progress;
    sim->addListener([&] {
        if (sim->progress()) progress.push_back(*sim->progress());
    });
    waitIdle();
    ASSERT_TRUE(sim->result());
    EXPECT_EQ(sim->result()->instructions.size(), 60003);
    EXPECT_FALSE(sim->progress());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // An error far down a long program names its line, as in place.
    open(longProgram(6000, "G1 X1.2.3\n"), 5000);
    waitIdle();
    ASSERT_TRUE(sim->error());
    EXPECT_EQ(sim->error()->line, 6002);
}

// A document keeps its ASCII lines one byte a character; a run reads them
// without turning them into the two-byte form for good, in place or on the
// worker, and still interprets every line as written.
TEST_F(Simulation, ARunLeavesTheDocumentsLinesAsTheyWere) {
    struct Case {
        const char *name;
        int inPlaceLimit;
    };
    for (const Case c : {Case{"in place", 5000}, Case{"on the worker", 10}}) {
        const QString program = longProgram(3000, "G1 X7.5 Y-2\n");
        {
            const std::unique_ptr<FileService> fresh(FileService::openContentSync(program.toUtf8(), std::nullopt));
            ASSERT_TRUE(fresh->textManager().line(5).isNarrow()) << "a document opens narrow";
        }
        open(program, c.inPlaceLimit);
        const TextManager &text = doc->textManager();
        waitIdle();
        ASSERT_TRUE(sim->result()) << c.name;
        int widened = 0;
        for (int i = 0; i < text.lineCount(); ++i) widened += text.line(i).isNarrow() || text.lineLength(i) == 0 ? 0 : 1;
        EXPECT_EQ(widened, 0) << c.name;
        EXPECT_EQ(sim->result()->instructions.at(3002).info().code, QStringLiteral("G1 X7.5 Y-2")) << c.name;
        const auto *last = sim->result()->instructions.at(3002).asPositional();
        ASSERT_TRUE(last) << c.name;
        EXPECT_EQ(last->to(), ::gcode::Vec3(7.5, -2, 0)) << c.name;
    }
}

TEST_F(Simulation, AnEditStopsTheWorkerAtOnceAndRunsTheNewTextLater) {
    open(longProgram(100000), 5000);
    ASSERT_TRUE(sim->running());
    doc->textManager().insert(Position(0, 0), QStringLiteral("G0 X-50 Y-50\n"));
    // No waiting: the old run is gone the moment the text changed.
    EXPECT_FALSE(sim->running());
    EXPECT_FALSE(sim->result());
    // Typing on restarts the delay; the new run starts a second after the
    // last change and describes the new text.
    timers.advance(std::chrono::milliseconds(600));
    doc->textManager().insert(Position(0, 0), QStringLiteral("G0 X-60 Y-60\n"));
    timers.advance(std::chrono::milliseconds(600));
    EXPECT_FALSE(sim->running());
    timers.advance(std::chrono::milliseconds(400));
    EXPECT_TRUE(sim->running());
    waitIdle();
    ASSERT_TRUE(sim->result());
    EXPECT_EQ(sim->result()->instructions.size(), 100005);
}

TEST_F(Simulation, ACancelKeepsThePreviousResult) {
    open(QStringLiteral("G0 X0 Y0\nG1 X10 F100\n"), 5000);
    const auto previous = sim->result();
    ASSERT_TRUE(previous);
    doc->textManager().setAllLines(longProgram(100000).split(QLatin1Char('\n')));
    timers.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(sim->running());
    sim->setCancelRequested(true);
    EXPECT_FALSE(sim->running());
    EXPECT_TRUE(sim->cancelled());
    EXPECT_FALSE(sim->error());
    EXPECT_EQ(sim->result(), previous);
    sim->restartSimulation();
    EXPECT_FALSE(sim->cancelled());
    waitIdle();
    EXPECT_NE(sim->result(), previous);
}

TEST_F(Simulation, NewerRequestsSupersedeOlderRuns) {
    open(longProgram(60000), 5000);
    sim->setMachineType(MachineType::turning);
    EXPECT_EQ(sim->plane(), Plane::zx);
    waitIdle();
    // The milling run was dropped; only the turning run's result arrived.
    ASSERT_TRUE(sim->result());
    EXPECT_EQ(sim->result()->path->plane(), Plane::zx);
    sim->setMachineType(std::nullopt);
    EXPECT_EQ(sim->machineSettings().machineType, MachineType::milling);
}

TEST_F(Simulation, FiltersStartInTheirOrderAndToggle) {
    open(QStringLiteral("G0 X0 Y0\n"));
    std::vector<std::pair<Tovel2FilterType, bool>> filters(sim->filters().begin(), sim->filters().end());
    EXPECT_EQ(filters, (std::vector<std::pair<Tovel2FilterType, bool>>{{Tovel2FilterType::origins, true},
                                                                        {Tovel2FilterType::axis, true},
                                                                        {Tovel2FilterType::boundaryBox, false},
                                                                        {Tovel2FilterType::fast, true},
                                                                        {Tovel2FilterType::mill, true},
                                                                        {Tovel2FilterType::selection, true}}));
    const int before = notifications;
    sim->toggle(Tovel2FilterType::boundaryBox);
    sim->toggle(Tovel2FilterType::fast);
    EXPECT_TRUE(sim->filter(Tovel2FilterType::boundaryBox));
    EXPECT_FALSE(sim->filter(Tovel2FilterType::fast));
    EXPECT_EQ(notifications, before + 2);
}

TEST_F(Simulation, ZoomStaysBetweenFitAndTwentyTimesAndKeepsThePointUnderThePointer) {
    open(QStringLiteral("G0 X0 Y0\nG1 X100 Y0 F100\nG1 X100 Y50\n"));
    sim->setOffset(QPointF(300, 200));
    const QSizeF view(600, 400);
    // Fit: 100 mm spans a third of 600 px, 50 mm a third of 400 px.
    const double fit = std::min(600.0 / (100 * 10 * 3), 400.0 / (50 * 10 * 3));
    const QPointF focal(350, 150);
    const QPointF under = sim->toModel(focal);
    sim->updateZoom(view, focal, 1000);
    EXPECT_DOUBLE_EQ(sim->zoom(), 20 * fit);
    EXPECT_NEAR(sim->toModel(focal).x(), under.x(), 1e-9);
    EXPECT_NEAR(sim->toModel(focal).y(), under.y(), 1e-9);
    sim->updateZoom(view, focal, 1e-9);
    EXPECT_DOUBLE_EQ(sim->zoom(), fit);

    sim->fit(view);
    const QPointF a = sim->toScreen(QPointF(0, 0)), b = sim->toScreen(QPointF(100, 50));
    EXPECT_NEAR((a.x() + b.x()) / 2, 300, 1e-6);
    EXPECT_NEAR((a.y() + b.y()) / 2, 200, 1e-6);
    EXPECT_GT(a.x(), 0);
    EXPECT_LT(b.x(), 600);
}

TEST_F(Simulation, CentringOnTheBoxHoldsUnderInversion) {
    open(QStringLiteral("G0 X0 Y0\nG1 X20 Y10 F100\nG1 X40 Y30\n"));
    sim->setOffset(QPointF(200, 100));  // the first offset: the centre from now on
    sim->setOffset(QPointF(5, 5));
    for (bool ix : {false, true}) {
        for (bool iy : {false, true}) {
            sim->setInvertX(ix);
            sim->setInvertY(iy);
            sim->moveToCenterBoundaryBox();
            const QPointF centre = sim->toScreen(QPointF(20, 15));  // the box of the drawn moves
            EXPECT_NEAR(centre.x(), 200, 1e-9);
            EXPECT_NEAR(centre.y(), 100, 1e-9);
        }
    }
}

TEST_F(Simulation, DisposedControllersHearNothingFromTheirWorker) {
    open(longProgram(100000), 5000);
    ASSERT_TRUE(sim->running());
    sim->dispose();
    const int before = notifications;
    // Whatever the worker posted before it saw the stop is dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(notifications, before);
}
