/*
 * Tests the calculator from the outside in: the menu entry and its dialog, the widget's lists and
 * result lines, the drawings, and finally the keyboard inside a hosted dialog. The feature tests
 * swap in a dialog they can hold open or make fail, and follow the entry through its enabled state
 * and the number of menu notices. The drawings are checked twice, as paths against their design
 * frames and as pixels in an image. The last test opens the real dialog and sends it a key event.
 */
#include "veltra_edit/features/tool_threading/thread_paint.h"
#include "veltra_edit/features/tool_threading/threading_feature.h"
#include "veltra_edit/features/tool_threading/threading_widget.h"
#include "veltraui/tests/dialog_host.h"
#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QCoroTask>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

using namespace veltra_edit::threading;
using veltra_edit::CalculatorPainter;

namespace {

// Gives the same "label value" form as the model tests, but read from the line widgets, so it also
// shows that they were refreshed.
QStringList _shown(const ThreadingWidget &w) {
    QStringList out;
    for (auto *line : w.resultLines()) out << line->label() + QLatin1Char(' ') + line->value();
    return out;
}

// A dialog that stays open until `close` is emitted.
struct HeldDialog : QObject {
    Q_OBJECT
public:
    int shown = 0;
    // Makes show() throw before it first waits. As show() is a coroutine, the exception ends up in
    // the returned task and does not leave the call itself.
    bool fail = false;
    // A QCoro task starts running when it is called, so the count is already up when the caller
    // gets the task back, suspended at the wait for close.
    QCoro::Task<void> show() {
        ++shown;
        if (fail) throw std::runtime_error("no window");
        co_await qCoro(this, &HeldDialog::close);
    }
signals:
    void close();
};

}  // namespace

TEST(ThreadingFeature, EntryIsDisabledWhileTheDialogIsOpenAndAnOpenDialogIsNotOpenedTwice) {
    HeldDialog dialog;
    ToolThreadingFeature feature([&dialog] { return dialog.show(); });
    int menuNotices = 0;
    feature.addMenuListener([&] { ++menuNotices; });
    ASSERT_EQ(feature.menuTools().size(), 1u);
    EXPECT_TRUE(feature.menuTools()[0]->enabled());
    EXPECT_EQ(feature.menuTools()[0]->label(), QStringLiteral("Threading"));

    // Kept without waiting: the dialog is now open and stays so until close is emitted.
    auto first = feature.openThreadingDialog();
    EXPECT_TRUE(feature.dialogOpen());
    EXPECT_FALSE(feature.menuTools()[0]->enabled());
    // Nothing has emitted close yet, so a second call that waited for the open dialog would hang
    // here.
    QCoro::waitFor(feature.openThreadingDialog());  // returns at once
    EXPECT_EQ(dialog.shown, 1);
    // The refused second call must not notify; the single notice comes from the first opening.
    EXPECT_EQ(menuNotices, 1);

    // Queued so that close arrives while waitFor below runs the event loop.
    QTimer::singleShot(0, &dialog, [&dialog] { emit dialog.close(); });
    QCoro::waitFor(std::move(first));
    EXPECT_FALSE(feature.dialogOpen());
    EXPECT_TRUE(feature.menuTools()[0]->enabled());
    EXPECT_EQ(menuNotices, 2);
}

TEST(ThreadingFeature, AFailedDialogStillEnablesTheEntryAgain) {
    HeldDialog dialog;
    dialog.fail = true;
    ToolThreadingFeature feature([&dialog] { return dialog.show(); });
    {
        // Fails before it waits for anything, so the task is over at once.
        auto failed = feature.openThreadingDialog();
        // Asks only whether the task has finished. What matters here is the state of the feature
        // afterwards, not how the exception is reported.
        EXPECT_TRUE(failed.isReady());
    }
    EXPECT_FALSE(feature.dialogOpen());
    EXPECT_TRUE(feature.menuTools()[0]->enabled());
}

TEST(ThreadingFeature, WithoutAWindowTheDialogCompletesAtOnce) {
    ToolThreadingFeature feature;  // the real dialog, no frame attached
    int menuNotices = 0;
    feature.addMenuListener([&] { ++menuNotices; });
    QCoro::waitFor(feature.openThreadingDialog());
    EXPECT_FALSE(feature.dialogOpen());
    // One notice for opening and one for closing, even though no dialog was ever on screen.
    EXPECT_EQ(menuNotices, 2);
}

TEST(ThreadingScreen, OpensOnTheFirstStandardAndFollowsTheLists) {
    ThreadingWidget w;
    EXPECT_EQ(w.standardColumn()->items().join(','), "M,MF,EGM,EGMF,UNC,UNF,UNEF,G,BSF,BSW,PG,BA");
    EXPECT_EQ(w.standardColumn()->selected(), "M");
    EXPECT_EQ(w.nominalColumn()->selected(), "0.3");
    EXPECT_EQ(w.pitchColumn()->selected(), "0.08");
    EXPECT_EQ(_shown(w).join(" | "), QString::fromUtf8("d=D : 0.3 | P : 0.08 | r : 0.012 | d₂, D₂ : 0.248 | d₃ : 0.202 | "
                                                       "D₁ : 0.213 | H₃ : 0.049 | H₁ : 0.043 | Ø : 0.22"));

    w.nominalColumn()->choose("10");
    // The pitch list is rebuilt for the new size; M 10 has the single pitch 1.5.
    EXPECT_EQ(w.pitchColumn()->items(), QStringList{"1.5"});
    EXPECT_EQ(_shown(w).join(" | "), QString::fromUtf8("d=D : 10.0 | P : 1.5 | r : 0.217 | d₂, D₂ : 9.026 | d₃ : 8.16 | "
                                                       "D₁ : 8.376 | H₃ : 0.92 | H₁ : 0.812 | Ø : 8.5"));

    // MF 10 offers three pitches; the second changes P and what follows from it.
    w.standardColumn()->choose("MF");
    w.nominalColumn()->choose("10");
    EXPECT_EQ(w.pitchColumn()->items().join(','), "0.75,1.0,1.25");
    EXPECT_EQ(w.pitchColumn()->selected(), "0.75");
    w.pitchColumn()->choose("1.25");
    EXPECT_EQ(w.nominalColumn()->selected(), "10");
    // A new pitch leaves the size alone, so the diameter line still reads 10.0.
    EXPECT_TRUE(_shown(w).contains("d=D : 10.0"));
    EXPECT_TRUE(_shown(w).contains("P : 1.25"));

    // UNC: the threads per inch come in, r goes out.
    w.standardColumn()->choose("UNC");
    const QStringList unc = _shown(w);
    EXPECT_TRUE(unc.contains("P/1 : 64.0"));
    EXPECT_FALSE(unc.join('|').contains("r :"));
    // Choosing another standard must also bring the size list back to its top, where the newly
    // selected first size stands.
    EXPECT_EQ(w.nominalColumn()->list()->verticalScrollBar()->value(), 0);
}

TEST(ThreadingScreen, CopyPutsOnlyTheValueOnTheClipboard) {
    ThreadingWidget w;
    w.nominalColumn()->choose("10");
    CalculationResultLine *drill = w.resultLines().back();
    ASSERT_EQ(drill->label(), QString::fromUtf8("Ø :"));
    // The widget is never shown, so isVisible() would be false throughout; isVisibleTo() tells
    // whether the button itself is hidden within its line.
    EXPECT_FALSE(drill->copyButton()->isVisibleTo(drill));
    drill->setHovered(true);
    EXPECT_TRUE(drill->copyButton()->isVisibleTo(drill));
    drill->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "8.5");
    drill->setHovered(false);
    EXPECT_FALSE(drill->copyButton()->isVisibleTo(drill));
}

namespace {
QRectF _bounds(const std::vector<QPainterPath> &paths) {
    // Uniting with a null rectangle returns the other one, so the origin is not drawn into the
    // box.
    QRectF box;
    for (const auto &p : paths) box = box.united(p.boundingRect());
    return box;
}

// Paints into a white-free transparent image and answers which colours it used.
QSet<QRgb> _ink(const CalculatorPainter &painter, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter p(&image);
        painter.paint(p, size);
        EXPECT_TRUE(p.transform().isIdentity());  // state restored
    }
    QSet<QRgb> colours;
    // Antialiased edges are partly transparent, and their premultiplied colours may come back
    // slightly rounded, so just the fully opaque pixels are collected.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) colours.insert(image.pixel(x, y));
    return colours;
}
}  // namespace

TEST(ThreadDrawings, EachFitsItsFrameAndMapsAsTheBannerSizesIt) {
    const QRectF left = _bounds(LeftColumnPaint::paths());
    EXPECT_TRUE(QRectF(0, 0, 1024, 1024).contains(left)) << left.x() << "," << left.y() << " " << left.width();
    const QRectF drill = _bounds(DrillPaint::paths());
    EXPECT_TRUE(QRectF(0, 0, 300, 450).contains(drill));
    const QRectF right = _bounds(RightFiletorPaint::paths());
    // This drawing is designed in a frame of 1024 by 1536 but fills part of it: x from 100 to 1010
    // and y from 290 to 1040.
    EXPECT_TRUE(QRectF(100, 290, 910, 750).contains(right)) << right.top() << " " << right.bottom();

    EXPECT_DOUBLE_EQ(LeftColumnPaint::mapping({250, 250}).m11(), 250.0 / 1024);
    EXPECT_DOUBLE_EQ(LeftColumnPaint::mapping({250, 250}).m22(), 250.0 / 1024);
    // 160 / 300 and 240 / 450 are both 0.5333, so the cover scaling neither crops nor shifts the
    // drill at this size.
    EXPECT_DOUBLE_EQ(DrillPaint::mapping({160, 240}).m11(), 160.0 / 300);
    EXPECT_DOUBLE_EQ(DrillPaint::mapping({160, 240}).m22(), 240.0 / 450);
    // Width is two thirds of height, the ratio of the 1024 by 1536 frame, so both factors come to
    // about 0.2409. The division by 3 rounds, hence the small tolerance.
    const QTransform banner = RightFiletorPaint::mapping({370.0 * 2 / 3, 370});
    EXPECT_NEAR(banner.m11(), 370.0 / 1536, 1e-12);
    EXPECT_NEAR(banner.m22(), 370.0 / 1536, 1e-12);
    // Another ratio stretches (the two factors part), from the top-left corner.
    const QTransform square = RightFiletorPaint::mapping({512, 512});
    EXPECT_DOUBLE_EQ(square.m11(), 0.5);
    EXPECT_DOUBLE_EQ(square.m22(), 1.0 / 3);
    // The frame's far corner lands on the far corner of the area: 1024 * 0.5 and 1536 / 3 are both
    // 512.
    EXPECT_EQ(square.map(QPointF(1024, 1536)), QPointF(512, 512));
}

TEST(ThreadDrawings, PaintOnlyTheirColourAndNothingOnAnEmptyArea) {
    const QColor grey = QColor::fromRgba(0xFF979593);
    for (const CalculatorPainter *painter : std::initializer_list<const CalculatorPainter *>{
             new LeftColumnPaint(grey), new DrillPaint(grey), new RightFiletorPaint(grey)}) {
        const QSet<QRgb> ink = _ink(*painter, {250, 250});
        // Equality with a one-colour set fails on a foreign colour and also when nothing opaque
        // was painted.
        EXPECT_EQ(ink, QSet<QRgb>{grey.rgba()});
        // The loop owns the painters created in the list above.
        delete painter;
    }
    // No width (or no height): everything lands on the corner.
    EXPECT_EQ(RightFiletorPaint::mapping({0, 300}).map(QPointF(500, 700)), QPointF(0, 0));

    // Repaint rules: the right drawing never asks, the drill only for a new
    // alignment, the left one for a new colour.
    EXPECT_FALSE(RightFiletorPaint(Qt::red).shouldRepaint(RightFiletorPaint(Qt::blue)));
    EXPECT_FALSE(DrillPaint(Qt::red).shouldRepaint(DrillPaint(Qt::blue)));
    // The left painter has the default alignment, so the two differ in alignment while the colour
    // is the same.
    EXPECT_TRUE(DrillPaint(Qt::red).shouldRepaint(DrillPaint(Qt::red, DrillPaint::Alignment::topLeft)));
    EXPECT_TRUE(LeftColumnPaint(Qt::red).shouldRepaint(LeftColumnPaint(Qt::blue)));
    EXPECT_FALSE(LeftColumnPaint(Qt::red).shouldRepaint(LeftColumnPaint(Qt::red)));
}

#include "threading_screen_tests.moc"

// In the dialog as the Tools menu opens it: Enter on the entry that
// type-ahead found chooses it and leaves the dialog open (the dialog took
// it as its Close, and the calculator vanished under the user's hands).
using ThreadingDialogKeys = veltraui::testing::DialogHostTest;

TEST_F(ThreadingDialogKeys, EnterInAListChoosesItsEntryAndKeepsTheDialogOpen) {
    host->activateWindow();
    // Keyboard focus needs an active window; without one the focus check further down could not
    // hold.
    QApplication::setActiveWindow(host.get());
    ToolThreadingFeature feature;
    auto shown = veltraui::testing::startVoid(feature.openThreadingDialog());
    // The dialog is built while events run, so the test waits until its card contains the
    // calculator.
    ASSERT_TRUE(veltraui::testing::spinUntil([&] { return card() && card()->findChild<ThreadingWidget *>(); }));
    auto *w = card()->findChild<ThreadingWidget *>();
    QListWidget *list = w->nominalColumn()->list();
    const auto found = list->findItems(QStringLiteral("10"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // Puts the current row where type-ahead would have left it.
    list->setCurrentItem(found.front());
    list->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), list);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Qt hands a key event the list ignores on to its parents, so this one could reach the dialog
    // if the list did not take it.
    QApplication::sendEvent(list, &enter);
    EXPECT_EQ(w->nominalColumn()->selected(), "10");
    auto *route = qobject_cast<veltraui::DialogRoute *>(host->topRoute());
    ASSERT_TRUE(route);
    EXPECT_FALSE(route->closing()) << "Enter stayed the list's";
    // Enter must have left the dialog open, so it is closed by hand; otherwise the wait below
    // would have nothing to end it.
    route->closeRoute();
    shown.wait();
}
