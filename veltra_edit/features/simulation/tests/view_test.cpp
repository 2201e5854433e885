// Where the viewer first puts a program: centred and fitted, whether its
// result is there at the first layout (a short program, run in place) or
// comes from the worker after it (a long one).

#include "veltra_edit/features/simulation/tovel2_controller.h"
#include "veltra_edit/features/simulation/tovel2_view.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"
#include "code_editor/notifier/manual_timer.h"

#include <QComboBox>
#include <QPainter>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace veltra_edit::simulation;
using namespace code_editor;

namespace {

// A program in an editor pane with the editor's fakes, as the viewer's
// controller reads it.
struct ProgramPane {
    explicit ProgramPane(const QString &text)
        : doc(_opened(text, timers)),
          pane(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard, &timers}) {}

    ManualTimerFactory timers;
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    std::shared_ptr<FileService> doc;
    Controller pane;

private:
    static std::shared_ptr<FileService> _opened(const QString &text, ManualTimerFactory &timers) {
        std::shared_ptr<FileService> doc(FileService::openContentSync(text.toUtf8(), std::nullopt));
        doc->textManager().setTimerFactory(&timers);
        return doc;
    }
};

}  // namespace

TEST(FirstPlacement, TheProgramIsCentredAndFittedWhenItsFirstResultComes) {
    struct Case {
        const char *name;
        int inPlaceLimit;
        bool panFirst;  // the user drags the empty view before the result
    };
    const Case cases[] = {{"run in place", 5000, false}, {"run on the worker", 10, false},
                          {"moved by the user first", 10, true}};
    const auto program = [](int moves) {
        QString text = QStringLiteral("G0 X100 Y50\nG1 F1000\n");
        for (int i = 0; i < moves; ++i) text += QStringLiteral("G1 X%1 Y%2\n").arg(100 + i % 20).arg(50 + (i / 20) % 10);
        return text;
    };
    for (const Case &c : cases) {
        // The user's drag must come while the worker still runs: a run long
        // enough that showing the window cannot outlast it on a loaded machine.
        const QString text = program(c.panFirst ? 200000 : 200);
        ProgramPane program(text);
        Controller &pane = program.pane;
        Tovel2Controller::Hooks hooks;
        hooks.settings = [] { return veltra_edit::settings::Tovel2{}; };
        hooks.modifiers = [] { return Qt::KeyboardModifiers{}; };
        hooks.inPlaceLimit = c.inPlaceLimit;
        Tovel2Controller sim(pane, MachineType::milling, hooks);
        Tovel2Viewer viewer(sim);
        sim.addListener([&viewer] { viewer.refresh(); });
        viewer.resize(400, 300);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer)) << c.name;
        if (c.panFirst) {
            ASSERT_TRUE(sim.running()) << c.name;
            sim.setOffset(*sim.offset() + QPointF(30, 0));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.running(); }, 60000)) << c.name;
        ASSERT_TRUE(sim.result()) << c.name;
        const QPointF centre = sim.toScreen(sim.result()->path->bounds().center());
        if (c.panFirst) {
            EXPECT_EQ(sim.zoom(), 1) << c.name;
            continue;
        }
        EXPECT_NEAR(centre.x(), 200, 1) << c.name;
        EXPECT_NEAR(centre.y(), 150, 1) << c.name;
        EXPECT_GT(sim.zoom(), 1) << c.name;  // 19 x 9 mm fill most of 400 x 300 pixels
        // The layout settling after the placement places it again; once the
        // user zoomed, a resize leaves the view alone.
        viewer.resize(300, 500);
        QCoreApplication::processEvents();
        const QPointF moved = sim.toScreen(sim.result()->path->bounds().center());
        EXPECT_NEAR(moved.x(), 150, 1) << c.name;
        EXPECT_NEAR(moved.y(), 250, 1) << c.name;
        sim.updateZoom(QSizeF(viewer.size()), QPointF(10, 10), sim.zoom() * 1.1);
        const double zoomed = sim.zoom();
        viewer.resize(400, 300);
        QCoreApplication::processEvents();
        EXPECT_EQ(sim.zoom(), zoomed) << c.name;
    }
}

// Rolling the wheel away from the user (a positive delta) zooms in, towards
// the user out; the setting reverses both. A delta of 0 zooms out.
TEST(Wheel, RollingAwayZoomsInUnlessTheSettingReversesIt) {
    struct Case {
        bool invertZoom;
        int delta;
        double factor;
    } cases[] = {{false, 120, 1.1}, {false, -120, 0.9}, {true, 120, 0.9}, {true, -120, 1.1},
                 {false, 0, 0.9},   {true, 0, 0.9}};
    ProgramPane program(QString::fromLatin1("G0 X0 Y0\nG1 X10 Y5 F100\n"));
    Controller &pane = program.pane;
    bool invert = false;
    Tovel2Controller::Hooks hooks;
    hooks.settings = [&invert] {
        veltra_edit::settings::Tovel2 s;
        s.invertZoom = invert;
        return s;
    };
    hooks.modifiers = [] { return Qt::KeyboardModifiers{}; };
    Tovel2Controller sim(pane, MachineType::milling, hooks);
    Tovel2Viewer viewer(sim);
    sim.addListener([&viewer] { viewer.refresh(); });
    viewer.resize(400, 300);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.running() && sim.result(); }, 60000));
    // Halfway between the fit and its twentyfold, where neither way is clamped.
    const double middle = sim.zoom() * 5;
    const QPointF at(200, 150);
    for (const Case &c : cases) {
        invert = c.invertZoom;
        sim.updateZoom(QSizeF(viewer.size()), at, middle);
        const double before = sim.zoom();
        QWheelEvent wheel(at, viewer.mapToGlobal(at), QPoint(), QPoint(0, c.delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&viewer, &wheel);
        EXPECT_NEAR(sim.zoom(), before * c.factor, 1e-9 * before) << c.invertZoom << " " << c.delta;
    }
}

TEST(Header, NoTitleOrControlIsCutAtAnyWidth) {
    ProgramPane program(QString::fromLatin1("G0 X0 Y0\nG1 X10 Y5 F100\n"));
    Controller &pane = program.pane;
    Tovel2Controller::Hooks hooks;
    hooks.settings = [] { return veltra_edit::settings::Tovel2{}; };
    hooks.modifiers = [] { return Qt::KeyboardModifiers{}; };
    Tovel2Controller sim(pane, MachineType::milling, hooks);
    Tovel2 view(new QWidget, sim, Tovel2::Actions{});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *mode = view.findChild<QLabel *>(QStringLiteral("tovel2Mode"));
    ASSERT_TRUE(mode);
    QWidget *header = mode->parentWidget()->parentWidget();
    // The record mode's name is the longer one.
    for (const QString &text : {mode->text(), QStringLiteral("Mode: Tovel2DrawMode.record")}) {
        mode->setText(text);
        for (int width : {700, 1100, 1400, 2200}) {
            view.resize(width, 600);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            for (QWidget *w : header->findChildren<QWidget *>()) {
                if (!w->isVisibleTo(header) || qobject_cast<QComboBox *>(w->parentWidget())) continue;
                const QRect inHeader(w->mapTo(header, QPoint(0, 0)), w->size());
                EXPECT_GE(w->width(), w->minimumSizeHint().width())
                    << width << " px: " << w->metaObject()->className() << " " << w->objectName().toStdString();
                EXPECT_TRUE(header->rect().contains(inHeader))
                    << width << " px: " << w->metaObject()->className() << " " << w->objectName().toStdString();
            }
            EXPECT_GE(mode->width(), mode->sizeHint().width()) << width << " px, " << text.toStdString();
        }
    }
}

// A notch on a path small enough is drawn anew in the frame it asks for; a
// larger one, live mode or not, is not rendered in that frame (the old
// picture is scaled meanwhile) and its picture for the new zoom follows from
// the worker, exactly what the frame would have drawn itself.
TEST(Wheel, TheFrameOfANotchRendersOnlyASmallPathItself) {
    struct Case {
        const char *name;
        int moves;
        bool sharpAtOnce;
    } cases[] = {{"small", 200, true}, {"large, still live", 20000, false}};
    for (const Case &c : cases) {
        QString text = QStringLiteral("G0 X0 Y0\nG1 F1000\n");
        for (int i = 0; i < c.moves; ++i)
            text += QStringLiteral("G1 X%1 Y%2\n").arg((i % 200) * 0.1, 0, 'f', 1).arg((i / 200) * 0.2 + (i % 2) * 0.1, 0, 'f', 1);
        ProgramPane program(text);
        Controller &pane = program.pane;
        Tovel2Controller::Hooks hooks;
        hooks.settings = [] { return veltra_edit::settings::Tovel2{}; };
        hooks.modifiers = [] { return Qt::KeyboardModifiers{}; };
        Tovel2Controller sim(pane, MachineType::milling, hooks);
        Tovel2Viewer viewer(sim);
        sim.addListener([&viewer] { viewer.refresh(); });
        viewer.resize(400, 300);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer)) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.running() && sim.result() && viewer.pathImageCurrent(); }, 60000))
            << c.name;
        ASSERT_EQ(sim.drawMode(), Tovel2DrawMode::live) << c.name;

        const QPointF at(230, 140);
        QWheelEvent wheel(at, viewer.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&viewer, &wheel);
        viewer.repaint();
        EXPECT_EQ(viewer.pathImageCurrent(), c.sharpAtOnce) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.pathImageCurrent(); }, 60000)) << c.name;

        const DrawSettings settings = viewer.drawSettings();
        QImage expected(viewer.size(), QImage::Format_RGB32);
        QPainter painter(&expected);
        painter.fillRect(expected.rect(), viewer.palette().color(QPalette::Window).lightness() < 128 ? QColor(0xFF101010)
                                                                                                       : QColor(0xFFEDEDED));
        painter.drawImage(QPointF(0, 0), Drawing::renderPath(settings, viewer.size()));
        Drawing::paintLive(painter, settings, viewer.size());
        painter.end();
        EXPECT_EQ(viewer.grab().toImage().convertToFormat(QImage::Format_RGB32), expected) << c.name;
    }
}
