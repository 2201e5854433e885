/*
 * Drives a Controller with simulated mouse input and checks where the cursor, selection, scroll
 * offset and text end up. The Pointer fixture turns columns and lines into pixels with xOf and
 * yOf, passes them to panStart, panUpdate and panEnd through press, drag and release, and reads
 * the result back from the pane. Keyboard, clipboard, clock and timers are fakes handed to the
 * pane, so click timing follows clock.advance. Between presses that must not count as a double
 * click, a test lets time pass or opens a new pane.
 */
#include "code_editor/controllers/editor_controller.h"
#include "code_editor/notifier/manual_timer.h"
#include "code_editor/tests/controllers/printers.h"

#include <gtest/gtest.h>

using namespace code_editor;
using namespace std::chrono_literals;

namespace {

// Cells of 10 px, rows of 20 px, a 30 px line-number column: the text of a
// line starts at x = 35, column c's left edge at 35 + 10 c.
constexpr double row = 20;
constexpr double gutter = 30;

double xOf(double column)
{
    // The extra 5 px between the 30 px gutter and the text is included, so xOf(0) is 35. Fractions
    // are allowed: xOf(1) + 5 is the middle of column 1.
    return 35 + 10 * column;
}
double yOf(int line)
{
    // Aims at the middle of the row, so rounding at a row border cannot change the line that is
    // hit.
    return row * line + row / 2;
}

// The pane is given raw pointers to the fakes, so the declaration order matters: members are
// destroyed in reverse order, and the pane has to go before the objects it points to.
struct Pointer : ::testing::Test {
    ManualTimerFactory timers;
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    FakeClock clock;
    MonospaceTextMeasure measure;
    FocusNode focus;
    ControllerParams params;
    std::shared_ptr<FileService> doc;
    std::unique_ptr<Controller> pane;

    void open(const QString& text)
    {
        // The old pane goes first, before its document is replaced. Calling open again therefore
        // gives a test fresh selection, cursor and click state.
        pane.reset();
        doc = std::shared_ptr<FileService>(FileService::openContentSync(text.toUtf8()));
        doc->textManager().setTimerFactory(&timers);
        // Parameters are passed as a callback that reads the fixture's params, so a test can
        // change them after open and the pane still sees the new value.
        pane = std::make_unique<Controller>(doc, [this] { return params; }, ControllerScrollers{},
                                            EditorEnvironment{&keys, &clipboard, &timers, &clock});
        pane->scrollController().bind();
        // The viewport is 200 px, or ten rows. Tests that scroll depend on this height, and a text
        // with more lines than that can scroll.
        pane->scrollController().setLayout(pane->lineCount(), row * pane->lineCount(), 200);
    }
    void press(QPointF p, bool secondary = false)
    {
        pane->panStart(focus, pane->scrollController(), pane->horizontalScrollController(), p, measure, row, gutter,
                       secondary);
    }
    void drag(QPointF p)
    {
        pane->panUpdate(pane->scrollController(), pane->horizontalScrollController(), p, QSizeF(800, 200), measure,
                        row, gutter);
    }
    void release(QPointF p)
    {
        pane->panEnd(pane->scrollController(), pane->horizontalScrollController(), p, measure, row, gutter);
    }
    // A full click: press and release at one place, then time passes.
    void click(QPointF p, std::chrono::milliseconds after = 100ms)
    {
        press(p);
        release(p);
        // Time moves after the release, so `after` is the gap between this press and the next one.
        clock.advance(after);
    }
    QString selected() const
    {
        // start and end are optional, so they are dereferenced only once a selection is known to
        // exist. An empty string here means that nothing is selected.
        if (!pane->selection().hasSelection())
            return QString();
        return pane->document().getText(*pane->selection().start(), *pane->selection().end());
    }
};

} // namespace

TEST_F(Pointer, HitTestingSnapsToTheNearerCharacterEdge)
{
    open("G01 X10\n\tAB\nM30");
    struct Case {
        double x;
        int line;
        int column;
    };
    const Case cases[] = {
        {xOf(1) + 2, 0, 1},  // left half of '0'
        {xOf(1) + 7, 0, 2},  // right half
        {xOf(1) + 5, 0, 1},  // exactly the middle goes left
        {xOf(6) + 2, 0, 7},  // the last character: both halves give the end
        {xOf(6) + 8, 0, 7},
        {xOf(40), 0, 7},     // right of the end
        {33, 0, 0},          // a little left of the text, still not the gutter
        {10, 0, 0},          // in the gutter: screenToPos gives column 0
        {xOf(2) + 1, 1, 1},  // inside the tab (cells 0..4): right half
        {xOf(2), 1, 0},      // its middle: before it
        {xOf(4) + 6, 1, 2},  // 'A' spans cells 4..5
    };
    // The comparison is with the character's middle: '0' spans 45 to 55, so x = 47 and x = 50 give
    // column 1, and x = 52 gives column 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(pane->screenToPos(QPointF(c.x, yOf(c.line)), measure, row, gutter), Position(c.line, c.column));
    }
    // Below the last line: the last line.
    EXPECT_EQ(pane->screenToPos(QPointF(xOf(1), yOf(30)), measure, row, gutter), Position(2, 1));
    // The horizontal offset shifts the text left.
    pane->horizontalScrollController().setLayout(8, 80, 40);
    // With the text shifted by 20 px, x = 37 falls 37 + 20 - 35 = 22 px into the line. That is the
    // left half of column 2.
    pane->horizontalScrollController().jumpTo(20);
    EXPECT_EQ(pane->screenToPos(QPointF(xOf(0) + 2, yOf(0)), measure, row, gutter), Position(0, 2));
}

TEST_F(Pointer, SectionsMapRowsToLines)
{
    open(QString(30, u'\n'));
    pane->sections() = {{0, 5}, {10, 15}, {20, 25}};
    EXPECT_EQ(pane->renderLineCount(), 17);
    struct Case {
        int row;
        std::optional<int> line;
        std::optional<int> hidden;
    };
    const Case cases[] = {
        {0, 0, std::nullopt},  {4, 4, std::nullopt},   {5, std::nullopt, 5}, {6, 10, std::nullopt},
        {10, 14, std::nullopt}, {11, std::nullopt, 5}, {12, 20, std::nullopt}, {16, 24, std::nullopt},
        {17, std::nullopt, 0}, {40, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(pane->renderIndexBased(c.row), c.line);
        EXPECT_EQ(pane->betweenSectionLines(c.row), c.hidden);
    }
    // A press on a separator row puts the cursor on line 0.
    pane->moveTo(12);
    press(QPointF(xOf(0), yOf(5)));
    EXPECT_EQ(pane->cursor().line(), 0);
    pane->sections().clear();
    EXPECT_EQ(pane->renderLineCount(), 31);
    EXPECT_EQ(pane->betweenSectionLines(3), std::nullopt);
}

TEST_F(Pointer, ClickCountingSelectsWordLineWordAndLine)
{
    open("G01 X-12.5 F200\nM30");
    const QPointF at(xOf(1) + 2, yOf(0)); // inside "G01"
    struct Step {
        QPointF where;
        std::chrono::milliseconds after;
        QString selected;
    };
    // The steps share one pane and build on each other: `after` in one row decides whether the
    // next row continues the click series. After the first press the series alternates between
    // word and line. Distance is taken from the previous press, so 4 px continues the series and 5
    // px starts a new one, and a gap of exactly 400 ms is already too long.
    const Step steps[] = {
        {at, 100ms, QString()},                        // plain press
        {at + QPointF(4, 0), 100ms, QStringLiteral("G01")}, // 4 px away: still a double click
        {at, 100ms, QStringLiteral("G01 X-12.5 F200\n")}, // triple: the whole line
        {at, 100ms, QStringLiteral("G01")},               // and again word
        {at, 400ms, QStringLiteral("G01 X-12.5 F200\n")}, // line; then exactly 400 ms pass
        {at, 100ms, QString()},                           // too late: plain press
        {at + QPointF(5, 0), 100ms, QString()},           // 5 px away: plain press
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        click(s.where, s.after);
        EXPECT_EQ(selected(), s.selected);
    }
}

TEST_F(Pointer, WordAndAddressAtAPosition)
{
    struct Case {
        QString line;
        int column;
        QString word;                // what a double click there selects
        std::optional<QString> axis; // the address, if any
    };
    // The address is looked up to the left of the column, so it needs its letter before the
    // position: column 1 or 6 of "X-12.5" finds it and column 0 does not. It ends where the next
    // letter begins, so "N10G01" gives N10. A second decimal point leaves no address, but a lone
    // sign after the letter is accepted.
    const Case cases[] = {
        {QStringLiteral("X-12.5"), 1, QStringLiteral("X-12.5"), QStringLiteral("X-12.5")},
        {QStringLiteral("X-12.5"), 6, QString(), QStringLiteral("X-12.5")},
        {QStringLiteral("X-12.5"), 0, QStringLiteral("X"), std::nullopt}, // before the X: no axis, '-' separates
        {QStringLiteral("N10G01"), 3, QStringLiteral("N10"), QStringLiteral("N10")},
        {QStringLiteral("G01 X10"), 4, QStringLiteral("X10"), std::nullopt},
        {QStringLiteral("X1.2.3"), 6, QString(), std::nullopt},
        {QStringLiteral("X-"), 2, QString(), QStringLiteral("X-")},
        {QStringLiteral("ab cd"), 2, QStringLiteral(" "), std::nullopt}, // right of a word: the separator
        {QStringLiteral("ab_cd(1)"), 1, QStringLiteral("ab_cd"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.line + u'@' + QString::number(c.column)).toStdString());
        open(c.line);
        const auto axis = pane->_currentAxis(Position(0, c.column), c.line);
        EXPECT_EQ(axis.has_value(), c.axis.has_value());
        // Both sides are tested before being dereferenced, so a mismatch is reported by the check
        // above and does not read an empty optional.
        if (axis && c.axis) {
            EXPECT_EQ(pane->document().getText(axis->first, axis->second), *c.axis);
        }
        // The word is taken at the cursor, so the cursor has to be placed first. The axis lookup
        // above gets its position as an argument instead.
        pane->moveTo(0, c.column);
        pane->selectCurrentWord();
        EXPECT_EQ(selected(), c.word);
    }
}

TEST_F(Pointer, LeftControlPressSelectsTheAddressRightControlDoesNot)
{
    for (const Key side : {Key::controlLeft, Key::controlRight}) {
        open("G01 X-12.5 Y3");
        // The key must be down while the press is handled, because the pane asks the keyboard
        // state at that moment. Column 7 lies on the '2' of X-12.5, and the cursor stays there
        // even when the whole address is selected.
        keys.press(side);
        press(QPointF(xOf(7), yOf(0)));
        keys.release(side);
        EXPECT_EQ(selected(), side == Key::controlLeft ? QStringLiteral("X-12.5") : QString());
        EXPECT_EQ(pane->cursor().position(), Position(0, 7));
    }
}

TEST_F(Pointer, LineNumberPressAndDragSelectWholeLines)
{
    open("0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11");
    press(QPointF(10, yOf(7)));
    EXPECT_TRUE(pane->lineSelectMode());
    EXPECT_EQ(pane->selection().start(), Position(7, 0));
    EXPECT_EQ(pane->selection().end(), Position(8, 0));
    drag(QPointF(10, yOf(9)));
    EXPECT_EQ(pane->selection().end(), Position(10, 0));
    // Once the drag goes above the pressed line, the start of that line becomes the selection's
    // end: (5, 0) to (7, 0).
    drag(QPointF(10, yOf(5)));
    EXPECT_EQ(pane->selection().start(), Position(5, 0));
    EXPECT_EQ(pane->selection().end(), Position(7, 0));
    release(QPointF(10, yOf(5)));

    clock.advance(1s);
    press(QPointF(10, yOf(11))); // the last line: to its end
    EXPECT_EQ(pane->selection().end(), Position(11, 2));
}

TEST_F(Pointer, DragFollowsAfterFourPixelsAndScrollsPastTheEdges)
{
    // Each of the 30 line feeds becomes "abcdefgh" and a line feed, which makes 31 lines including
    // the empty last one. The content is 620 px high.
    open(QString(30, u'\n').replace(u'\n', QStringLiteral("abcdefgh\n")));
    press(QPointF(xOf(1), yOf(0)));
    drag(QPointF(xOf(1) + 4, yOf(0)));
    EXPECT_FALSE(pane->selection().hasSelection());
    drag(QPointF(xOf(1) + 5, yOf(0))); // 5 px: the selection follows
    drag(QPointF(xOf(3), yOf(0)));
    EXPECT_EQ(selected(), QStringLiteral("bc"));
    EXPECT_EQ(pane->cursor().position(), Position(0, 3));
    // 100 px below a 200 px area: 30 px per move, never past the last row.
    ItemScrollController& v = pane->scrollController();
    // The step depends on how far outside the pointer is: 100 px below scrolls by 30, and 50 px
    // above, further down, scrolls back by 15. Each drag call scrolls once, even when the pointer
    // has not moved.
    drag(QPointF(xOf(3), 300));
    EXPECT_DOUBLE_EQ(v.offset(), 30);
    drag(QPointF(xOf(3), 300));
    EXPECT_DOUBLE_EQ(v.offset(), 60);
    for (int i = 0; i < 30; ++i)
        drag(QPointF(xOf(3), 300));
    // Thirty more steps of 30 px would reach 960, but the offset stops at 620 - 200 = 420.
    EXPECT_DOUBLE_EQ(v.offset(), 31 * row - 200);
    drag(QPointF(xOf(3), -50));
    EXPECT_DOUBLE_EQ(v.offset(), 31 * row - 200 - 15);
}

TEST_F(Pointer, ShiftAndSecondaryPresses)
{
    open("G01 X10 Y20");
    // Shift without a selection only moves the cursor.
    keys.shift = true;
    press(QPointF(xOf(4), yOf(0)));
    EXPECT_FALSE(pane->selection().hasSelection());
    EXPECT_EQ(pane->cursor().position(), Position(0, 4));
    keys.shift = false;
    clock.advance(1s);

    pane->select(Position(0, 4), Position(0, 7));
    keys.shift = true;
    // With a selection present, shift moves its end to the press: columns 4 to 7 become 4 to 9.
    press(QPointF(xOf(9), yOf(0)));
    keys.shift = false;
    EXPECT_EQ(selected(), QStringLiteral("X10 Y"));
    clock.advance(1s);

    press(QPointF(xOf(5), yOf(0)), true); // secondary inside: kept
    EXPECT_EQ(selected(), QStringLiteral("X10 Y"));
    clock.advance(1s);
    press(QPointF(xOf(1), yOf(0)), true); // outside: collapses at the click
    EXPECT_FALSE(pane->selection().hasSelection());
    EXPECT_EQ(pane->cursor().position(), Position(0, 1));
    // Four presses were made in this test, and each one asks for focus, including those with shift
    // or the secondary button.
    EXPECT_EQ(focus.focusRequests(), 4);
}

TEST_F(Pointer, DraggingTheSelection)
{
    struct Case {
        const char* name;
        bool dragging;
        double dropColumn;
        QString text;
        QString selected;
        Position cursor;
    };
    // "G01 X10 Y20" with "X10" selected; the press is on column 5.
    const Case cases[] = {
        {"release at the press clears", true, 5, QStringLiteral("G01 X10 Y20"), QString(), Position(0, 5)},
        {"drop inside keeps, cursor back", true, 6, QStringLiteral("G01 X10 Y20"), QStringLiteral("X10"), Position(0, 5)},
        {"drop outside moves", true, 11, QStringLiteral("G01  Y20X10"), QStringLiteral("X10"), Position(0, 11)},
        {"not allowed: a new selection", false, 9, QStringLiteral("G01 X10 Y20"), QStringLiteral("10 Y"), Position(0, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open("G01 X10 Y20");
        params.enableSelectionDragging = c.dragging;
        pane->select(Position(0, 4), Position(0, 7));
        press(QPointF(xOf(5), yOf(0)));
        // A press inside the selection only records a possible drag. Whether it becomes a move, a
        // cleared selection or nothing is settled on release.
        EXPECT_EQ(pane->dragStart().has_value(), c.dragging);
        // Column 5 is the press itself, so that case releases without any drag in between.
        if (c.dropColumn != 5) {
            drag(QPointF(xOf(c.dropColumn), yOf(0)));
            if (c.dragging) { // the caret follows, the selection stays
                EXPECT_EQ(selected(), QStringLiteral("X10"));
            }
        }
        release(QPointF(xOf(c.dropColumn), yOf(0)));
        EXPECT_FALSE(pane->dragStart());
        EXPECT_EQ(pane->document().text(), c.text);
        EXPECT_EQ(selected(), c.selected);
        EXPECT_EQ(pane->cursor().position(), c.cursor);
        clock.advance(1s);
    }
    // The move is one undo step, also across lines.
    params.enableSelectionDragging = true;
    open("abc\ndef\nghi");
    pane->select(Position(0, 1), Position(1, 1));
    press(QPointF(xOf(2), yOf(0)));
    drag(QPointF(xOf(1) + 6, yOf(2)));
    release(QPointF(xOf(1) + 6, yOf(2))); // (2, 2)
    EXPECT_EQ(pane->document().text(), QStringLiteral("aef\nghbc\ndi"));
    EXPECT_EQ(selected(), QStringLiteral("bc\nd"));
    pane->undo();
    EXPECT_EQ(pane->document().text(), QStringLiteral("abc\ndef\nghi"));
}

TEST_F(Pointer, ALongLineIsHitTestedFromOnePassOfWidths)
{
    // Counts the calls and leaves the widths to the real test measure. The counter is mutable
    // because prefixWidths is const.
    struct CountingMeasure final : TextMeasure {
        mutable int passes = 0;
        MonospaceTextMeasure inner;
        void prefixWidths(QStringView t, std::vector<double>& out) const override
        {
            ++passes;
            inner.prefixWidths(t, out);
        }
    } counting;
    open(QString(100000, u'x'));
    pane->horizontalScrollController().setLayout(100000, 1e6, 800);
    pane->horizontalScrollController().jumpTo(500000);
    // 500000 + 38 - 35 = 500003 px into the line is the left half of column 50000. One call must
    // supply all the widths, since measuring again for each candidate column would be slow on a
    // line this long.
    const Position p = pane->screenToPos(QPointF(xOf(0) + 3, yOf(0)), counting, row, gutter);
    EXPECT_EQ(p, Position(0, 50000));
    EXPECT_EQ(counting.passes, 1);
}

TEST_F(Pointer, PanesAsColumnsAndIgnoredScrollbarBands)
{
    auto a = std::shared_ptr<FileService>(FileService::openContentSync("aaaaaaaaaaaaaaaaaaaa\nline 2"));
    auto b = std::shared_ptr<FileService>(FileService::openContentSync("bbbbbbbbbbbbbbbbbbbb\nline 2"));
    auto ec = EditorController::multi([this] { return params; }, {a, b}, false, true,
                                      EditorEnvironment{&keys, &clipboard, &timers, &clock});
    const QSizeF area(1000, 400);
    const auto width = [](const Controller&) { return gutter; };
    int told = 0;
    ec->addListener([&] { ++told; });

    // Two panes share 1000 px, so each is 500 wide, and x = 600 becomes x = 100 in pane 1.
    ec->panStartMulti(focus, QPointF(600, yOf(0)), area, width, measure, row);
    int before = told;
    EXPECT_GT(told, 0);
    EXPECT_EQ(ec->activeIdx(), 1);
    EXPECT_EQ(ec->pressedPane(), 1);
    // x = 100 in pane 1: column (100 - 35) / 10 = 6.5, the middle goes left.
    EXPECT_EQ(ec->controllers()[1]->cursor().position(), Position(0, 6));
    ec->panUpdateMulti(QPointF(600 + 20, yOf(1)), area, width, measure, row);
    EXPECT_EQ(ec->controllers()[1]->selection().end(), Position(1, 6));
    EXPECT_GT(told, before);
    before = told;
    ec->panEndMulti(QPointF(620, yOf(1)), area, width, measure, row);
    EXPECT_GT(told, before);

    // In the bands: ignored, and so are the drag and release.
    for (const QPointF p : {QPointF(980, yOf(0)), QPointF(100, 380)}) {
        clock.advance(1s);
        told = 0;
        ec->panStartMulti(focus, p, area, width, measure, row);
        EXPECT_EQ(ec->pressedPane(), std::nullopt);
        EXPECT_EQ(ec->activeIdx(), 1);
        // This point is well inside pane 0 and would act there. It is ignored because the press
        // left no pressed pane, so listeners stay silent and pane 0 keeps its cursor.
        ec->panUpdateMulti(QPointF(100, yOf(1)), area, width, measure, row);
        ec->panEndMulti(QPointF(100, yOf(1)), area, width, measure, row);
        EXPECT_EQ(told, 0);
        EXPECT_EQ(ec->controllers()[0]->cursor().position(), Position(0, 0));
    }
}

TEST_F(Pointer, AClickOnASurrogatePairLandsBeforeOrAfterTheWholeCharacter)
{
    // The test measure gives each half a cell: "😀" spans cells 1..3.
    open(QString());
    doc->textManager().setAll(QStringLiteral("a\U0001F600b"));
    // The pair covers x = 45 to 65 and its middle is 55, so 53 gives column 1 and 56 gives column
    // 3. Column 2 would split the character.
    const struct {
        double x;
        int column;
    } cases[] = {
        {xOf(1) + 2, 1}, {xOf(1) + 8, 1}, {xOf(2) + 1, 3}, {xOf(2) + 8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(pane->screenToPos(QPointF(c.x, yOf(0)), measure, row, gutter), Position(0, c.column));
        click(QPointF(c.x, yOf(0)), 1s);
        EXPECT_EQ(pane->cursor().position(), Position(0, c.column));
    }
}
