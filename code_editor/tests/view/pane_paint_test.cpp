/*
 * Paints a ControllerView and checks how many rows it draws, highlights and caches, and where its
 * scroll extents end. The fixture joins one document, one Controller and one view, and paints into
 * an off-screen image so that the view's counters can be read straight after each paint. Tests
 * about repaint requests show the view instead and watch paint events through an event filter. The
 * last test leaves the fixture aside and joins two controllers to one document, editing through
 * one while a view shows the other.
 */
#include "code_editor/view/controller_view.h"
#include "code_editor/highlight/gcode_highlighter.h"
#include "code_editor/tests/view/view_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

using namespace code_editor;
using namespace code_editor::test;

namespace {

// The view gets raw pointers to the pane and the highlighter, so it is declared last and therefore
// destroyed first. The keyboard and clipboard fakes come first because the controller is given
// their addresses.
struct PaneFixture : ::testing::Test {
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    std::shared_ptr<FileService> doc;
    std::unique_ptr<Controller> pane;
    GCodeHighlighter highlighter{false};
    std::unique_ptr<ControllerView> view;

    void open(const QString& text, EditorTheme theme = themeWith())
    {
        // The old view goes before the controller it points to; the reverse order would leave it
        // holding a dangling pointer for a moment.
        view.reset();
        pane.reset();
        doc = documentOf(text);
        pane = std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{},
                                            EditorEnvironment{&keys, &clipboard});
        view = std::make_unique<ControllerView>();
        // A fixed size gives the view a text area to lay out even though most tests never show it.
        view->resize(800, 400);
        ControllerView::Inputs in;
        in.controller = pane.get();
        in.theme = std::make_shared<const EditorTheme>(theme);
        in.highlighter = &highlighter;
        in.active = true;
        in.focused = true;
        in.primary = true;
        view->setInputs(in);
    }
    void setTheme(const EditorTheme& theme)
    {
        // Starting from the current inputs keeps the controller and flags unchanged, so whatever
        // is redrawn afterwards is due to the theme.
        auto in = view->inputs();
        in.theme = std::make_shared<const EditorTheme>(theme);
        view->setInputs(in);
    }
    void paint()
    {
        // Painting straight into an image needs no window or event loop. The image isn't cleared
        // first, so its pixels mean nothing here; the tests read the view's counters instead.
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        view->paintAll(p, view->rect());
    }
    int visibleRows() const
    {
        const int lh = view->lineHeight();
        // Rounds up so that a partly visible last row counts: a height of 400 with 18 pixel rows
        // gives 417 / 18 = 23, where plain division would give 22.
        return (static_cast<int>(view->textArea().height()) + lh - 1) / lh;
    }
};

TEST_F(PaneFixture, GutterWidthFollowsDigitsErrorsAndTheSetting)
{
    const EditorTheme on = themeWith();
    // Going from 99 to 100 lines adds one digit, so the difference is the width of a single digit.
    const double digit = _numberPaneWidth(on, 100, false) - _numberPaneWidth(on, 99, false);
    EXPECT_GT(digit, 3);
    EXPECT_DOUBLE_EQ(_numberPaneWidth(on, 10, false) - _numberPaneWidth(on, 9, false), digit);
    // One digit plus 10 pixels of fixed space; the error flag below adds another 15.
    EXPECT_DOUBLE_EQ(_numberPaneWidth(on, 9, false), digit + 10);
    EXPECT_DOUBLE_EQ(_numberPaneWidth(on, 99, true) - _numberPaneWidth(on, 99, false), 15);
    // With line numbers switched off the width is 0, even when the error flag is set.
    EXPECT_EQ(_numberPaneWidth(themeWith(Brightness::light, false), 99, true), 0);
}

TEST_F(PaneFixture, PaintsOnlyTheVisibleRowsAtAnyDepth)
{
    open(numberedLines(20000));
    paint();
    // One row of tolerance either way covers rows cut off at the top or bottom edge.
    EXPECT_LE(view->lastPaintedRows(), visibleRows() + 1);
    EXPECT_GE(view->lastPaintedRows(), visibleRows() - 1);

    pane->scrollController().jumpTo(pane->scrollController().maxOffset());
    paint();
    EXPECT_LE(view->lastPaintedRows(), visibleRows() + 1);
    // The gutter follows the text (one linked group).
    EXPECT_DOUBLE_EQ(pane->numberScrollController().offset(), pane->scrollController().offset());
    // Two distant screens have been painted by now, so the cache may hold two screenfuls, however
    // long the document is.
    EXPECT_LE(view->cachedRows(), 2 * (visibleRows() + 1));
}

TEST_F(PaneFixture, HighlightedRowsAreCachedUntilTheirLineOrTheThemeChanges)
{
    open(numberedLines(50));
    paint();
    EXPECT_GT(view->lastHighlightedRows(), 10);
    paint();
    // Nothing changed between the two paints, so each row comes from the cache.
    EXPECT_EQ(view->lastHighlightedRows(), 0);

    // The inserted text has no line break, so no other line moves or changes and a single row is
    // highlighted again.
    doc->textManager().insert(Position(3, 0), QStringLiteral("M30 "));
    paint();
    EXPECT_EQ(view->lastHighlightedRows(), 1);

    doc->textManager().setLineError(5, QStringLiteral("bad"));
    paint();
    EXPECT_EQ(view->lastHighlightedRows(), 1);

    // Colours are part of a cached row, so a new theme makes each painted row count as highlighted
    // again.
    setTheme(themeWith(Brightness::dark));
    paint();
    EXPECT_EQ(view->lastHighlightedRows(), view->lastPaintedRows());
}

TEST_F(PaneFixture, LineHeightIsTheSameForEveryRowAndMatchesTheScrollExtent)
{
    open(numberedLines(1000));
    const int lh = view->lineHeight();
    EXPECT_EQ(pane->scrollController().extentPerItem(), lh);
    EXPECT_EQ(pane->numberScrollController().extentPerItem(), lh);
    // The height of "@" is rounded up to a whole pixel and 2 is added: a measured 16.3 would give
    // 17 + 2 = 19.
    EXPECT_EQ(lh, static_cast<int>(std::ceil(_calculateTextSize(QStringLiteral("@"), themeWith().codeStyle(), 4).height)) + 2);
}

TEST_F(PaneFixture, ContentWidthIsTheLongestLineTimesTheAdvance)
{
    open(QStringLiteral("G0\n") + QString(3000, u'X') + QStringLiteral("\nG1"));
    // The advance of "H" stands for that of "X" too, which holds because the code font has a fixed
    // width.
    const double advance = view->measure().xPos(u"H");
    const auto& h = pane->horizontalScrollController();
    // The furthest offset is the full content width, left margin included, less the part that is
    // visible at once.
    EXPECT_DOUBLE_EQ(h.maxOffset(), kRowMargin + 3000 * advance - view->textArea().width());
}

TEST_F(PaneFixture, CaretBlinkRepaintsOnlyTheCaretRectangle)
{
    open(numberedLines(30));
    pane->moveTo(4, 3);
    view->show();
    struct Recorder : QObject {
        std::vector<QRect> rects;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Returning false lets the event go on to the view, which must still paint.
            if (e->type() == QEvent::Paint)
                rects.push_back(static_cast<QPaintEvent*>(e)->rect());
            return false;
        }
    } recorder;
    // Let the first full paint happen, then watch two blink phases.
    QElapsedTimer watchdog;
    // Both waiting loops share this timer, so together they get 15 seconds.
    watchdog.start();
    while (!view->caretRect() && watchdog.elapsed() < 15000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(view->caretRect());
    ASSERT_NE(view->caret(), nullptr);
    const bool phase = view->caret()->visible();
    // Installed once a caret rectangle exists, so that the first full paint isn't recorded.
    view->installEventFilter(&recorder);
    while (view->caret()->visible() == phase && watchdog.elapsed() < 15000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The phase may flip before its paint event is delivered; one more turn lets that paint
    // arrive.
    QApplication::processEvents();
    view->removeEventFilter(&recorder);
    ASSERT_NE(view->caret()->visible(), phase);
    ASSERT_FALSE(recorder.rects.empty());
    // Allows one pixel of slack to the left and right, but none above or below.
    const QRect caret = view->caretRect()->adjusted(-1, 0, 1, 0);
    for (const QRect& r : recorder.rects)
        EXPECT_TRUE(caret.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_LE(view->lastPaintedRows(), 1);
}

TEST_F(PaneFixture, SeparatorRowsStandBetweenSections)
{
    open(numberedLines(100));
    // Section ends are exclusive: 3 - 0, 12 - 10 and 51 - 50 give 3, 2 and 1 rows.
    pane->sections() = {Section(0, 3), Section(10, 12), Section(50, 51)};
    // The sections are assigned through a reference, so the test asks for the new layout itself.
    view->updateScrollLayout();
    // Three sections: 3 + 2 + 1 rows and two separators, and no more rows
    // scroll into view than that.
    EXPECT_EQ(pane->scrollController().itemCount(), 8);
    paint();
    EXPECT_EQ(view->lastPaintedRows(), 8);
    // Separators count as painted rows but not as highlighted ones: 8 - 2 = 6.
    EXPECT_EQ(view->lastHighlightedRows(), 6);
}

} // namespace

// Two panes over one document, as two tabs of a duplicated file show it: an
// edit made through one must repaint the other at once, not when it is next
// clicked.
TEST(SharedDocumentPanes, AnEditThroughOnePaneRepaintsTheOther)
{
    // The first step prepares the document before the reference picture is taken; the second is
    // the change under test. Undo needs the first one to have something to take back.
    struct Case {
        const char* what;
        std::function<void(TextManager&)> before;
        std::function<void(TextManager&)> edit;
    };
    const auto nothing = [](TextManager&) {};
    const std::vector<Case> cases = {
        {"typing in a line", nothing, [](TextManager& d) { d.insert(Position(2, 3), QStringLiteral("X")); }},
        {"deleting within a line", nothing, [](TextManager& d) { d.deleteRange(Position(1, 0), Position(1, 2)); }},
        {"a new line", nothing, [](TextManager& d) { d.insert(Position(0, 0), QStringLiteral("N0\n")); }},
        {"undo", [](TextManager& d) { d.insert(Position(3, 0), QStringLiteral("Y")); },
         [](TextManager& d) { d.undo(); }},
    };
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    GCodeHighlighter highlighter{false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh document for each case keeps edits and undo history from carrying over.
        auto doc = documentOf(numberedLines(10));
        Controller typing(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard});
        Controller other(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard});
        ControllerView view;
        view.resize(600, 300);
        ControllerView::Inputs in;
        in.controller = &other;
        in.theme = std::make_shared<const EditorTheme>(themeWith());
        in.highlighter = &highlighter;
        c.before(doc->textManager());
        view.setInputs(in);
        view.show();
        // The first paint has to be over before counting starts, or it could be mistaken for the
        // repaint caused by the edit.
        ASSERT_TRUE(waitFor([&] { return view.lastPaintedRows() > 0; }));
        QApplication::processEvents();
        // Grabbing renders the widget through a paint event of its own, so both grabs stay outside
        // the stretch in which the counter is installed.
        const QImage before = view.grab().toImage();

        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        view.installEventFilter(&counter);
        c.edit(typing.document());
        ASSERT_TRUE(waitFor([&] { return counter.paints > 0; }));
        view.removeEventFilter(&counter);
        // A paint count alone would not show that the content changed, so the pictures are
        // compared as well.
        EXPECT_NE(view.grab().toImage(), before);
    }
}
