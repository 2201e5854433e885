/*
 * Tests the G-code rewrites first as functions from lines to lines, then through an editor pane,
 * where undo steps and the cursor count as well. The line tests mostly compare tables of input and
 * expected text. One test instead compares the numbers read before and after, so it holds whatever
 * the spacing.
 */
#include "gtools/gcode_formatter.h"

#include "code_editor/controllers/clipboard.h"
#include "code_editor/controllers/key_input.h"
#include "code_editor/file/file_service.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace gtools;
using namespace code_editor;

namespace {

// The lines are copied out, because the document is gone when the function returns.
std::vector<FileLine> linesOf(const QByteArray& bytes)
{
    auto doc = FileService::openContentSync(bytes);
    std::vector<FileLine> out;
    doc->textManager().getAllLines().forEach([&](int, const FileLine& l) { out.push_back(l); });
    return out;
}

// Takes the contents only; an error attached to a line has to be checked separately.
QStringList textsOf(const std::vector<FileLine>& lines)
{
    QStringList out;
    for (const auto& l : lines)
        out << l.content();
    return out;
}

// Runs a rewrite on the LF and the CRLF form of the text; both must agree.
template <typename F>
QStringList rewrite(const char* text, F&& fn)
{
    QByteArray lf(text);
    QByteArray crlf = QByteArray(text).replace("\n", "\r\n");
    // fn runs twice, once for each form, so it must not carry state from one call to the next.
    const QStringList a = textsOf(fn(linesOf(lf)));
    EXPECT_EQ(a, textsOf(fn(linesOf(crlf))));
    return a;
}

struct Case {
    const char* in;
    QStringList out;
};

// The options are positional. keep and all differ in the third and fourth: with those on, X10.
// loses its point and Y-0.5 its zero.
TEST(GCodeFormatter, Machine)
{
    const MachineFormatCfg keep{true, true, false, false, false};
    const MachineFormatCfg all{true, true, true, true, false};
    // Only the fourth option is on. X0.5 becomes X.5, but X10.5 and X100.5 must keep their zeros,
    // which follow another digit.
    const MachineFormatCfg zero{false, false, false, true, false};
    const MachineFormatCfg bare{false, false, false, false, false};
    // The fifth option drops lines that are empty or hold only blanks and tabs, so five lines come
    // down to G1 and X1.
    const MachineFormatCfg drop{false, true, false, false, true};
    const struct {
        MachineFormatCfg cfg;
        Case c;
    } cases[] = {
        {keep, {"G01 X10. Y-0.5 (MOVE TO  START)", {"G01X10.Y-0.5 (MOVE TO  START)"}}},
        {all, {"G01 X10. Y-0.5 (MOVE TO  START)", {"G01X10Y-.5 (MOVE TO  START)"}}},
        {zero, {"X10.5\nX100.5\nX0.5\nX-0.5\n0.5", {"X10.5", "X100.5", "X.5", "X-.5", ".5"}}},
        {keep, {"G1 X1   ", {"G1X1   "}}},
        {bare, {"G1 X1   \n(A B)\n<A B>\n   ", {"G1X1", "(AB)", "<AB>", ""}}},
        {keep, {"   \nX1 ) (A B)", {"   ", "X1) (AB)"}}},
        {drop, {"G1\n   \n\t \n\nX1", {"G1", "X1"}}},
    };
    for (const auto& [cfg, c] : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(rewrite(c.in, [&](auto l) { return GCodeFormatter::machineLines(l, cfg).lines; }), c.out);
    }
}

// A zero is added after an address letter or its sign, as in Y-.5 to Y-0.5, but a lone .5 stays as
// it is. An apostrophe gets a blank before it even inside a comment, so IT'S becomes IT 'S.
TEST(GCodeFormatter, HumanSpacing)
{
    const HumanFormatCfg both{true, true};
    const HumanFormatCfg none{false, false};
    const struct {
        HumanFormatCfg cfg;
        Case c;
    } cases[] = {
        {both, {"G01X10.Y-.5(NOTE)", {"G01 X10 Y-0.5 (NOTE)"}}},
        {both, {"G1X1;TOOL", {"G1 X1 ; TOOL"}}},
        {both, {".5\n(IT'S)", {".5", "(IT 'S)"}}},
        {none, {"G1X.5#1=2", {"G1 X.5 #1=2"}}},
        {both, {"G1(A B)X1", {"G1 (A B) X1"}}},
    };
    for (const auto& [cfg, c] : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(rewrite(c.in, [&](auto l) { return GCodeFormatter::humanLines(l, cfg); }), c.out);
    }
}

// Only the comment itself goes: the blanks on both sides of (CUT) stay, which leaves two in a row.
// A comment opened by ; ends at a closer if one follows, so G2 survives in the first text, while a
// closer with no opener before it is plain text.
TEST(GCodeFormatter, RemoveComments)
{
    const Case keep[] = {
        {"N10 G1 X5 (CUT) Y6\n(ONLY COMMENT)\n   \n\nO1000 (PART A)\nG1 ; a ) G2",
         {"N10 G1 X5  Y6", "", "O1000 (PART A)", "G1  G2"}},
        {"X1 ) Y2\nG1 'x", {"X1 ) Y2", "G1 "}},
    };
    for (const auto& c : keep) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(rewrite(c.in, [](auto l) { return GCodeFormatter::removeCommentLines(l, {true}).lines; }), c.out);
    }
    // With the option off the program header loses its comment too, and the blank before it
    // remains.
    EXPECT_EQ(rewrite("O1000 (PART A)", [](auto l) { return GCodeFormatter::removeCommentLines(l, {false}).lines; }),
              QStringList{"O1000 "});
}

// An apostrophe starts a comment that runs to the line's end, except inside parentheses, so (IT'S)
// G1 is untouched.
TEST(GCodeFormatter, RemoveEditorComments)
{
    const Case c{"G1 X5 'move\n'note\n   'note\n(IT'S) G1\n(A) 'B\nG0", {"G1 X5 ", "(IT'S) G1", "(A) ", "G0"}};
    const auto r = GCodeFormatter::removeEditorCommentLines(linesOf(c.in));
    EXPECT_EQ(textsOf(r.lines), c.out);
    EXPECT_EQ(r.removed, (std::vector<int>{1, 2}));
    EXPECT_EQ(rewrite(c.in, [](auto l) { return GCodeFormatter::removeEditorCommentLines(l).lines; }), c.out);
}

// Everything up to and including the last START line goes. The line must be exactly START apart
// from blanks around it: start and START X do not count. If START is the last line, no line is
// left at all.
TEST(GCodeFormatter, RemoveStartOnLines)
{
    const Case cases[] = {
        {"A\n  START  \nB", {"B"}},
        {"START\nA\nSTART\nB", {"B"}},
        {"start\nSTART X\nB", {"start", "START X", "B"}},
        {"A\nSTART", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(rewrite(c.in, [](auto l) { return GCodeFormatter::removeStartOnLines(l); }), c.out);
    }
}

// A rewritten line must carry over its error, and a filler line comes out as an ordinary empty
// line, not as a filler.
TEST(GCodeFormatter, RebuiltLinesKeepDetailsAndFillersBecomeEmpty)
{
    std::vector<FileLine> lines = {FileLine("G1 X1", QString("bad")), FileLine::nullLine()};
    const auto out = GCodeFormatter::machineLines(lines, {false, false, false, false, false}).lines;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].content(), "G1X1");
    EXPECT_EQ(out[0].error(), QString("bad"));
    EXPECT_FALSE(out[1].isNullLine());
    EXPECT_EQ(out[1].content(), "");
}

// Every address word of a text with its value, read by a pattern of its own
// so that a rewrite that changes a number (a dropped point before decimals,
// a zero put after a digit) shows as a different value.
std::vector<std::pair<QChar, double>> wordsOf(const QStringList& lines)
{
    // Words inside comments are read too, so (X1. Y.5) adds two, and their values must survive as
    // well.
    static const QRegularExpression word(QStringLiteral("([A-Z])([+-]?(?:[0-9]+[.]?[0-9]*|[.][0-9]+))"));
    std::vector<std::pair<QChar, double>> out;
    for (const QString& l : lines)
        for (auto it = word.globalMatch(l); it.hasNext();) {
            const auto m = it.next();
            bool ok = false;
            out.emplace_back(m.captured(1)[0], m.captured(2).toDouble(&ok));
            EXPECT_TRUE(ok) << m.captured(2).toStdString();
        }
    return out;
}

TEST(GCodeFormatter, NumbersKeepTheirValuesThroughEveryOption)
{
    const char* text = "G01 X1.5 Y.5 Z-1.5\n"
                       "X1. Y+2.25\n"
                       "G1X.5Y-.5Z+.25\n"
                       "X10.5 Y100. Z0.5 A-0.5\n"
                       "N10 G0 X1.5 F.2 S1000. (X1. Y.5)\n"
                       "X-10. Y+0.05 Z20.0\n";
    QStringList source;
    for (const FileLine& l : linesOf(text))
        source << l.content();
    const auto expected = wordsOf(source);
    // The six lines hold 4, 2, 4, 4, 7 and 3 words. The count guards against a pattern that finds
    // nothing and would make every comparison below pass.
    ASSERT_EQ(expected.size(), 24u);
    for (const bool dot : {false, true}) {
        for (const bool zero : {false, true}) {
            SCOPED_TRACE(testing::Message() << "readable, removeTrailingDot " << dot << " addLeadingZero " << zero);
            const QStringList out = rewrite(text, [&](const std::vector<FileLine>& lines) {
                // The blanks are stripped first, with the number options off, so that the second
                // pass alone changes points and zeros.
                const auto machine = GCodeFormatter::machineLines(lines, {true, true, false, false, false});
                return GCodeFormatter::humanLines(machine.lines, {dot, zero});
            });
            EXPECT_EQ(wordsOf(out), expected) << out.join(u'|').toStdString();
        }
    }
    // Runs through all 32 settings of the five options, the lowest bit being the first: 12 is 4 +
    // 8 and turns on the third and fourth.
    for (int bits = 0; bits < 32; ++bits) {
        const MachineFormatCfg cfg{bool(bits & 1), bool(bits & 2), bool(bits & 4), bool(bits & 8), bool(bits & 16)};
        SCOPED_TRACE(testing::Message() << "machine, options " << bits);
        const QStringList out = rewrite(
            text, [&](const std::vector<FileLine>& lines) { return GCodeFormatter::machineLines(lines, cfg).lines; });
        EXPECT_EQ(wordsOf(out), expected) << out.join(u'|').toStdString();
    }
}

// The brackets are not paired: an opener at or before the position and a closer after it are
// enough, so the X between (A) and (B) counts as inside. Without a closer the answer is no, for ;
// as well.
TEST(InComment, OpenerBeforeAndCloserAfter)
{
    const QString t = "(A) X (B)";
    EXPECT_TRUE(inComment(t, 4));   // between two comments
    EXPECT_TRUE(inComment(t, 0));   // the opener itself
    EXPECT_FALSE(inComment(u"X1 (A", 4));
    EXPECT_FALSE(inComment(u"X1 ;A", 4));
    EXPECT_TRUE(inComment(u"[A]", 1));
}

// The pane is given pointers to keys and clipboard. It is declared last and therefore destroyed
// first, while they still exist.
struct Pane : ::testing::Test {
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    std::shared_ptr<FileService> doc;
    std::unique_ptr<Controller> pane;

    void open(const char* text)
    {
        // A test may open several texts; the old pane goes before its document is replaced.
        pane.reset();
        doc = std::shared_ptr<FileService>(FileService::openContentSync(QByteArray(text)));
        pane = std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard});
    }
    QString text() { return doc->textManager().text(); }
};

// The first undo shows the state between the two passes: blanks gone, but X1. and Y.5 still as
// written.
TEST_F(Pane, HumanIsTwoUndoSteps)
{
    open("G1 X1.  Y.5\nM30");
    GCodeFormatter::human(*pane, {true, true});
    EXPECT_EQ(text(), "G1 X1 Y0.5\nM30");
    pane->undo();
    EXPECT_EQ(text(), "G1X1.Y.5\nM30");
    pane->undo();
    EXPECT_EQ(text(), "G1 X1.  Y.5\nM30");
}

TEST_F(Pane, RemoveCommentMovesCursorUpByRemovedLines)
{
    open("(A)\n(B)\nG1 X5 (C)\nM30");
    pane->moveTo(3, 1);
    GCodeFormatter::removeComment(*pane, {false});
    EXPECT_EQ(text(), "G1 X5 \nM30");
    EXPECT_EQ(pane->cursor().position().line(), 1);
    EXPECT_EQ(pane->cursor().position().column(), 3);
    pane->undo();
    EXPECT_EQ(text(), "(A)\n(B)\nG1 X5 (C)\nM30");
}

TEST_F(Pane, RemoveStartIsOneDeletionOrNothing)
{
    open("X\nSTART\nG1 X1\nM30");
    pane->moveTo(3, 2);
    GCodeFormatter::removeStart(*pane);
    EXPECT_EQ(text(), "G1 X1\nM30");
    EXPECT_EQ(pane->cursor().position().line(), 1);
    pane->undo();
    EXPECT_EQ(text(), "X\nSTART\nG1 X1\nM30");
    // Nothing may be left to undo, which proves that the removal was one step.
    EXPECT_FALSE(pane->canUndo());

    open("G1\nM30");
    GCodeFormatter::removeStart(*pane);
    // Without a START line the call must not record even an empty step.
    EXPECT_FALSE(pane->canUndo());
    open("G1\nSTART");
    GCodeFormatter::removeStart(*pane);
    EXPECT_EQ(text(), "");
    // An emptied document still has one line, unlike the list from removeStartOnLines, which is
    // then empty.
    EXPECT_EQ(pane->lineCount(), 1);
}

}  // namespace
