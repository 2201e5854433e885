/*
 * Checks the pieces a text row is painted from, mostly as plain values and without showing a
 * widget. A TextMeasurer turns text into x positions, and the tests compare spans, selection
 * shapes and search boxes with those positions. Other tests pin down the background, border and
 * colour chosen for each mix of caret, focus and brightness. The last one builds part of a very
 * long line and checks that it lands where the whole line would have put it.
 */
#include "code_editor/view/line_painting.h"
#include "code_editor/src/theme/editor_colors.h"
#include "code_editor/tests/view/view_test_support.h"

#include <gtest/gtest.h>

using namespace code_editor;
using namespace code_editor::test;

namespace {

// Fonts are registered before measuring, so that widths come from the editor's code font and not
// from a fallback.
TextMeasurer measurer(int tabSize = 4)
{
    registerEditorFonts();
    return TextMeasurer(ligatureCodeStyle(), tabSize);
}

TEST(TextMeasure, FastWidthAgreesWithTheLaidOutWidth)
{
    const TextMeasurer m = measurer();
    for (const QString& s : {QStringLiteral("N10 G01 X10.5 Y-3 F200"), QStringLiteral("a\tb\t\tc"),
                             QStringLiteral("Ærø ü ß"), QStringLiteral("")}) {
        // Half a pixel of difference is allowed between the quick sum and the real layout. The
        // samples include tabs, letters outside ASCII and an empty string.
        EXPECT_NEAR(m.xPos(s), _calculateTextSize(s, ligatureCodeStyle(), 4).width, 0.5) << s.toStdString();
    }
}

TEST(TextMeasure, TabsStopEveryTabSizeColumns)
{
    // A tab fills up to the next multiple of the tab size and takes at least one column. After
    // "abcd" with size 4 the text already stands on a stop, so the tab adds 4 spaces. In "ab\t\tc"
    // with size 3 the first tab adds 1 and the second 3.
    struct Case {
        const char16_t* text;
        int tabSize;
        const char16_t* expanded;
    } cases[] = {
        {u"a\tb", 4, u"a   b"},
        {u"abcd\tb", 4, u"abcd    b"},
        {u"\t", 2, u"  "},
        {u"ab\t\tc", 3, u"ab    c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expandTabs(QStringView(c.text), c.tabSize), QString::fromUtf16(c.expanded));
}

TEST(LineWidgetSpans, TabFillersAdvanceToTheNextStopAcrossRuns)
{
    const TextMeasurer m = measurer();
    const Highlighter plain;
    // The second number is the filler's expected length: "a" leaves 3 columns before the stop at
    // 4, while "abcd" needs a full 4.
    for (const auto& [text, fill] : {std::pair{QStringLiteral("a\tb"), 3}, std::pair{QStringLiteral("abcd\tb"), 4}}) {
        const DisplayLine line = LineWidget::buildSpans(FileLine(text), themeWith(), plain, false, m);
        int fillers = 0;
        for (const DisplaySpan& s : line.spans) {
            if (s.tabFiller) {
                ++fillers;
                EXPECT_EQ(s.text.size(), fill);
            }
        }
        EXPECT_EQ(fillers, 1);
        // The row's spans end where xPos puts the end of the line.
        EXPECT_NEAR(line.width, m.xPos(text), 0.01);
    }
}

TEST(LineWidgetSpans, AnErrorLineEndsWithTheErrorInRed)
{
    const TextMeasurer m = measurer();
    const Highlighter plain;
    const DisplayLine line =
        LineWidget::buildSpans(FileLine(QStringLiteral("G1"), QStringLiteral("bad axis")), themeWith(), plain, false, m);
    ASSERT_FALSE(line.spans.empty());
    // The message is a span of its own after the code, with its separator in the same text, so the
    // red doesn't spread to the code.
    EXPECT_EQ(line.spans.back().text, QStringLiteral(" |> bad axis"));
    EXPECT_EQ(line.spans.back().style.color, editor_colors::kRed);
}

TEST(LineWidgetBox, BackgroundAndBorderFollowTheFirstRuleThatApplies)
{
    using editor_colors::kBlueAccent;
    using editor_colors::kRed;
    const FileLine plain(QStringLiteral("G1"));
    const FileLine error(QStringLiteral("G1"), QStringLiteral("e"));
    const FileLine opaque(QStringLiteral("G1"), std::nullopt, 0xFF00FF00);
    // Same green as the opaque line, but with alpha 0x33, which is 51 / 255 = 0.2.
    const FileLine faint(QStringLiteral("G1"), std::nullopt, 0x3300FF00);
    // An empty background or border means that none is expected. The error and custom colour rows
    // show which rule wins over the plain caret colours. An opaque line colour stays as it is
    // under the caret, while the faint one goes from 0.2 to 0.3; both get a border of the full
    // colour at alpha 60.
    struct Case {
        const FileLine* line;
        bool cursor, focused;
        std::optional<Argb> background, border;
    } cases[] = {
        {&plain, false, true, std::nullopt, std::nullopt},
        {&plain, true, true, withAlpha(kBlueAccent, 50), withAlpha(kBlueAccent, 60)},
        {&plain, true, false, withAlpha(kBlueAccent, 8), withAlpha(kBlueAccent, 10)},
        {&error, false, true, withOpacity(kRed, 0.1), std::nullopt},
        {&error, true, true, withOpacity(kRed, 0.2), withAlpha(kRed, 60)},
        {&error, true, false, withOpacity(kRed, 0.15), withAlpha(kRed, 10)},
        {&opaque, true, true, 0xFF00FF00, withAlpha(0xFF00FF00, 60)},
        {&faint, true, true, withOpacity(0xFF00FF00, 0.2 + 0.1), withAlpha(0xFF00FF00, 60)},
    };
    for (const Case& c : cases) {
        const auto box = LineWidget::box(*c.line, c.cursor, c.focused);
        EXPECT_EQ(box.background, c.background) << c.line->toString().toStdString() << c.cursor << c.focused;
        EXPECT_EQ(box.border, c.border);
    }
}

struct SelectionCase : ::testing::Test {
    TextMeasurer m = measurer();
    // Lines of lengths 10, 8, 12, 6, 9: "xxxxxxxxxx", ...
    QStringList lines{QString(10, u'x'), QString(8, u'x'), QString(12, u'x'), QString(6, u'x'), QString(9, u'x')};
    SelectionController selection;

    // Asks for the selection shape of one row, passing the lengths of its neighbours because the
    // corners depend on how far those reach. The first row has no previous length and the last has
    // no next one.
    std::optional<SelectionWidget::Shape> at(int line, bool full = false, double rowWidth = 1000)
    {
        const std::optional<int> prev = line > 0 ? std::optional<int>(lines[line - 1].size()) : std::nullopt;
        const std::optional<int> next =
            line + 1 < lines.size() ? std::optional<int>(lines[line + 1].size()) : std::nullopt;
        return SelectionWidget::shape(line, lines[line], prev, next, selection, full, rowWidth, m);
    }
};

TEST_F(SelectionCase, AMultiLineSelectionMarksStartMiddleAndEnd)
{
    const double adv = m.xPos(u"x");
    selection.set(1, 3);
    selection.update(3, 2);
    EXPECT_FALSE(at(0));
    EXPECT_FALSE(at(4));

    const auto first = at(1);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->left, 3 * adv + kRowMargin);
    EXPECT_DOUBLE_EQ(first->width, 5 * adv);
    EXPECT_TRUE(first->topLeft && first->topRight);

    const auto middle = at(2);
    ASSERT_TRUE(middle);
    EXPECT_DOUBLE_EQ(middle->left, kRowMargin);
    // A middle row is covered whole, here all 12 characters from the margin on.
    EXPECT_DOUBLE_EQ(middle->width, 12 * adv);
    EXPECT_TRUE(middle->topLeft);   // the start was not at column 0
    EXPECT_TRUE(middle->topRight);  // it sticks out past the shorter line above
    EXPECT_TRUE(middle->bottomRight);

    const auto last = at(3);
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(last->left, kRowMargin);
    // The end column is exclusive, so ending at column 2 covers columns 0 and 1.
    EXPECT_DOUBLE_EQ(last->width, 2 * adv);
    EXPECT_TRUE(last->bottomLeft && last->bottomRight);

    // Full-line selection runs the start and middle rows to the pane's edge.
    EXPECT_DOUBLE_EQ(at(1, true, 700)->width, 700 - (3 * adv + kRowMargin));
    EXPECT_DOUBLE_EQ(at(2, true, 700)->width, 700);
    // Now the row above reaches the pane's edge too, so nothing sticks out and the corner is no
    // longer marked.
    EXPECT_FALSE(at(2, true, 700)->topRight);
}

TEST_F(SelectionCase, ALineBreakAloneShowsThreePixelMarks)
{
    selection.set(0, 10);
    selection.update(1, 0);
    const auto end = at(0);
    const auto start = at(1);
    ASSERT_TRUE(end && start);
    EXPECT_DOUBLE_EQ(end->width, 3);
    EXPECT_DOUBLE_EQ(start->width, 3);
    EXPECT_DOUBLE_EQ(start->left, kRowMargin);
}

TEST(FindAndCaretColours, FocusAndBrightnessChooseTheColour)
{
    using namespace editor_colors;
    // The four results share one colour and differ in alpha. Setting the first flag lowers it by
    // 0x1B (0x60 to 0x45, 0x42 to 0x27), and clearing the second lowers it by 0x1E.
    EXPECT_EQ(FindHighlightWidget::color(false, true), 0x60AC3EBEu);
    EXPECT_EQ(FindHighlightWidget::color(true, true), 0x45AC3EBEu);
    EXPECT_EQ(FindHighlightWidget::color(false, false), 0x42AC3EBEu);
    EXPECT_EQ(FindHighlightWidget::color(true, false), 0x27AC3EBEu);
    EXPECT_EQ(SelectionWidget::color(kBlueAccent, true, false), withAlpha(kBlueAccent, 150));
    // Without the first flag the given accent is ignored and the last flag picks between the two
    // greys.
    EXPECT_EQ(SelectionWidget::color(kBlueAccent, false, false), kMaterialGrey300);
    EXPECT_EQ(SelectionWidget::color(kBlueAccent, false, true), kMaterialGrey800);

    CursorWidget caret({});
    EXPECT_EQ(caret.color(false, false, false), kMaterialGrey300);
    EXPECT_EQ(caret.color(false, false, true), kMaterialGrey800);
    // With the first flag set both cases give blue, whatever the other two flags are.
    EXPECT_EQ(caret.color(true, true, false), kMaterialBlue);
    EXPECT_EQ(caret.color(true, false, true), kMaterialBlue);
}

TEST(FindBoxes, EachMatchIsBoxedFromItsStartColumn)
{
    const TextMeasurer m = measurer();
    const QString text = QStringLiteral("X10 Y20 X30");
    // Matches are start and end columns with the end exclusive: {0, 1} is the first "X" and {8, 9}
    // the second, after the 8 characters of "X10 Y20 ".
    const auto boxes = FindHighlightWidget::boxes(text, {{0, 1}, {8, 9}}, m);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(boxes[0].first, 0);
    // The box is one pixel larger than the measured character.
    EXPECT_DOUBLE_EQ(boxes[0].second, m.xPos(u"X") + 1);
    EXPECT_DOUBLE_EQ(boxes[1].first, m.xPos(u"X10 Y20 "));
}

} // namespace

namespace {

TEST(LineWidgetSpans, AStretchOfALongLineSitsWhereTheWholeLineWouldPutIt)
{
    const TextMeasurer m = measurer();
    const Highlighter plain;
    // Each piece has at least 8 characters, so 2000 of them reach well past column 8192. The tab
    // in each one makes positions depend on the text before it.
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("X1.5\tY") + QString::number(i) + u' ';
    const FileLine line(text);
    const int from = 4096;
    const int to = 8192;
    LineWidget::Window w{from, to, 0, 0};
    // The start is given twice: as a column with tabs expanded, so that later tab stops fall where
    // they would in the whole line, and as an x position. The raw index 4096 would be wrong here,
    // since tabs before it widen the text.
    w.startColumn = expandTabs(QStringView(text).left(from), 4).size();
    w.startX = m.xPos(QStringView(text).left(from));
    const DisplayLine stretch = LineWidget::buildSpans(line, themeWith(), plain, false, m, w);
    ASSERT_FALSE(stretch.spans.empty());
    EXPECT_DOUBLE_EQ(stretch.spans.front().x, w.startX);
    // Every span starts at the x of its first character in the whole line.
    int column = from;
    for (const DisplaySpan& s : stretch.spans) {
        if (s.tabFiller) {
            // A filler holds several spaces but stands for one tab in the source, so the column
            // moves on by 1 and not by the filler's length.
            EXPECT_EQ(text[column], u'\t');
            ++column;
            continue;
        }
        // Measuring from the start of the whole line gives the expected x independently of the
        // stretch.
        EXPECT_NEAR(s.x, m.xPos(QStringView(text).left(column)), 1e-6) << column;
        column += s.text.size();
    }
}

} // namespace
