/*
 * Drives a TextManager through edits and checks the resulting text, the returned positions, the
 * undo history and the notifications. A typical case calls fill(), which loads a text and clears
 * the history and the change flag, then edits and compares the lines; undo and redo have to give
 * the earlier and the later state back. Positions are zero-based pairs of row and column. Fillers,
 * the null lines that take up a row but add nothing to the text, get cases of their own, since
 * rows and text then differ.
 */
#include "code_editor/file/editor_error.h"
#include "code_editor/file/text_manager.h"
#include "code_editor/notifier/manual_timer.h"
#include "code_editor/tests/model/test_util.h"

#include <gtest/gtest.h>

#include <functional>

using namespace code_editor;
using code_editor::testing::contents;
using code_editor::testing::fill;

namespace {

QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out.append(QString::fromUtf8(s));
    return out;
}

// tm is given the address of timers, so timers has to be declared first: it is then built before
// tm and destroyed after it.
struct Fixture : ::testing::Test {
    ManualTimerFactory timers;
    TextManager tm{&timers};
};

using TextManagerTest = Fixture;

} // namespace

TEST_F(TextManagerTest, NewDocumentHasOneEmptyLine)
{
    EXPECT_EQ(tm.lineCount(), 1);
    EXPECT_EQ(tm.text(), QString());
    EXPECT_FALSE(tm.changed());
    EXPECT_EQ(tm.posSTART(), -1);
    EXPECT_EQ(tm.end(), Position(0, 0));
}

TEST_F(TextManagerTest, CarriageReturnIsRefusedAndChangesNothing)
{
    fill(tm, "abc");
    // The return stands alone, inside a line break and at the end. In the last two, ordinary text
    // comes before it, so the refusal must precede any insertion.
    for (const QString& text : {QStringLiteral("\r"), QStringLiteral("x\r\ny"), QStringLiteral("tail\r")}) {
        try {
            tm.insert(Position(0, 1), text);
            FAIL() << "accepted a carriage return";
        } catch (const EditorError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("some characters contained in the text are not allowed"));
        }
    }
    EXPECT_EQ(contents(tm), L({"abc"}));
    EXPECT_FALSE(tm.changed());
    EXPECT_FALSE(tm.canUndo());
}

TEST_F(TextManagerTest, InsertCases)
{
    struct Case {
        const char* initial;
        Position at;
        const char* text;
        QStringList expected;
        Position end;
    };
    // In the second case "abc" is split at column 1: "a" takes "x", and "y" goes before "bc",
    // giving "ax" and "ybc". The returned end is just after "y", at (1, 1).
    const Case cases[] = {
        {"abcd", {0, 2}, "\n", L({"ab", "cd"}), {1, 0}},
        {"abc", {0, 1}, "x\ny", L({"ax", "ybc"}), {1, 1}},
        {"abc", {0, 3}, "de", L({"abcde"}), {0, 5}},
        {"a\nb", {1, 0}, "1\n2\n3", L({"a", "1", "2", "3b"}), {3, 1}},
        {"abc", {0, 0}, "", L({"abc"}), {0, 0}},
    };
    for (const Case& c : cases) {
        fill(tm, c.initial);
        EXPECT_EQ(tm.insert(c.at, c.text), c.end) << c.initial << " + " << c.text;
        EXPECT_EQ(contents(tm), c.expected) << c.initial << " + " << c.text;
        // Nothing inserted is nothing to undo, and no change.
        EXPECT_EQ(tm.changed(), *c.text != '\0');
        if (*c.text == '\0') {
            EXPECT_FALSE(tm.canUndo());
            continue;
        }
        ASSERT_TRUE(tm.undo().has_value());
        EXPECT_EQ(tm.text(), QString::fromUtf8(c.initial));
    }
}

TEST_F(TextManagerTest, LineSplitRecordsOneInsertion)
{
    fill(tm, "abcd");
    tm.newLine(Position(0, 2));
    const auto& items = tm.history().undoStack().items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].type, HistoryType::insert);
    EXPECT_EQ(items[0].from, Position(0, 2));
    EXPECT_EQ(items[0].to, Position(1, 0));
}

TEST_F(TextManagerTest, NullLines)
{
    fill(tm, "l0\nl1\nl2\nl3");
    EXPECT_EQ(tm._insert(Position(3, 0), QString(), false, true, true, true), Position(3, 0));
    EXPECT_TRUE(tm.line(3).isNullLine());
    EXPECT_EQ(tm.line(4).content(), QStringLiteral("l3"));
    EXPECT_FALSE(tm.canUndo());

    // A run of filler lines is filled from its top.
    tm._insert(Position(3, 0), QString(), false, true, true, true);
    tm._insert(Position(3, 0), QString(), false, true, true, true);
    ASSERT_TRUE(tm.line(3).isNullLine() && tm.line(4).isNullLine() && tm.line(5).isNullLine());
    // Rows 3 to 5 are fillers, and text aimed at row 5 lands in row 3, so a caller must go on from
    // the returned position, not from the one it passed.
    EXPECT_EQ(tm.insert(Position(5, 0), "x"), Position(3, 1));
    EXPECT_FALSE(tm.line(3).isNullLine());
    EXPECT_EQ(tm.line(3).content(), QStringLiteral("x"));

    // Null lines vanish from the text between other lines.
    EXPECT_EQ(tm.text(), QStringLiteral("l0\nl1\nl2\nx\nl3"));
    // Two fillers are left, at rows 4 and 5. Taking them out moves "l3" from row 6 to row 4, and
    // the given position moves with it, keeping its column.
    EXPECT_EQ(tm.removeNullLine(Position(6, 2)), Position(4, 2));
    EXPECT_EQ(contents(tm), L({"l0", "l1", "l2", "x", "l3"}));
}

// One filler taken out: the lines beside it keep their text, marks and line
// ends, no undo step is made and nothing counts as changed; anything but a
// filler, or the last line there is, is refused untouched.
TEST_F(TextManagerTest, AFillerLineIsTakenOutAloneOutsideTheHistory)
{
    FileLine first(QStringLiteral("l0"));
    first.setOwnLineEnd(FileLine::OwnLineEnd::crlf);
    std::vector<FileLine> lines;
    lines.push_back(first);
    lines.push_back(FileLine(QStringLiteral("l1")));
    tm.loadLines(std::move(lines));
    tm.setLineHighlight(0, 0x11223344);
    tm._insert(Position(1, 0), QString(), false, true, false, true);
    // Clears the flag after the set-up edits, so that changed() below answers for removeFillerLine
    // alone.
    tm.resetTextChange();
    tm.removeFillerLine(1);
    EXPECT_EQ(contents(tm), L({"l0", "l1"}));
    EXPECT_FALSE(tm.changed());
    EXPECT_EQ(tm.line(0).highlight(), 0x11223344u);
    EXPECT_EQ(tm.line(0).ownLineEnd(), FileLine::OwnLineEnd::crlf);
    EXPECT_FALSE(tm.canUndo());

    // Two lines are left, so row 2 is one past the end. A row that does not exist throws
    // out_of_range; a row that exists but may not be removed throws invalid_argument.
    EXPECT_THROW(tm.removeFillerLine(2), std::out_of_range);
    EXPECT_THROW(tm.removeFillerLine(-1), std::out_of_range);
    EXPECT_THROW(tm.removeFillerLine(0), std::invalid_argument);
    TextManager lone(&timers);
    lone.setAllFileLines({FileLine::nullLine()}, true);
    EXPECT_THROW(lone.removeFillerLine(0), std::invalid_argument);
    EXPECT_EQ(contents(tm), L({"l0", "l1"}));
    EXPECT_EQ(lone.lineCount(), 1);
}

namespace {

// "~" for a filler line.
void loadRows(TextManager& tm, const QStringList& rows)
{
    std::vector<FileLine> lines;
    for (const QString& r : rows)
        lines.push_back(r == QStringLiteral("~") ? FileLine::nullLine() : FileLine(r));
    tm.loadLines(std::move(lines));
}

// Reads the stored lines instead of text(), which leaves fillers out, so a lost or misplaced
// filler shows.
QStringList rows(const TextManager& tm)
{
    return code_editor::testing::storeTexts(*tm.snapshot());
}

} // namespace

TEST_F(TextManagerTest, EditsAtFillersLeaveTheFileAsTypedAndUndoPutsTheFillersBack)
{
    // Each edit as a user makes it in a compare tab; undo gives the rows
    // back as they were, and redo the edit.
    struct Case {
        const char* name;
        QStringList before;
        std::function<void(TextManager&)> edit;
        QStringList after;
    };
    // Whether a filler survives depends on the range and the text: "x" uses it up, while "x\n"
    // ends in a line break and goes in ahead of it. In the replacement, "a" before (0, 1) and "c"
    // from (4, 0) remain around "Z", and the rows between go, fillers included.
    const Case cases[] = {
        // The empty line of the file stays one; it used to become a filler.
        {"delete from a filler to an empty line", L({"a", "~", "b", "", "c"}),
         [](TextManager& t) { t.deleteRange(Position(1, 0), Position(3, 0)); }, L({"a", "", "c"})},
        {"delete whole lines up to a filler", L({"a", "b", "~", "c"}),
         [](TextManager& t) { t.deleteRange(Position(1, 0), Position(2, 0)); }, L({"a", "~", "c"})},
        // A pasted line goes in before the filler, which stays: no empty
        // line joins the file.
        {"paste a line onto a filler", L({"a", "~", "b"}),
         [](TextManager& t) { t.insert(Position(1, 0), QStringLiteral("x\n")); }, L({"a", "x", "~", "b"})},
        {"type into a filler", L({"a", "~", "b"}),
         [](TextManager& t) { t.insert(Position(1, 0), QStringLiteral("x")); }, L({"a", "x", "b"})},
        {"break a line typed into a filler", L({"a", "~", "b"}),
         [](TextManager& t) { t.insert(Position(1, 0), QStringLiteral("x\ny")); }, L({"a", "x", "y", "b"})},
        {"replace across fillers", L({"a", "~", "b", "~", "c"}),
         [](TextManager& t) { t.set(Position(0, 1), Position(4, 0), QStringLiteral("Z")); }, L({"aZc"})},
        {"delete across a filler at the end", L({"a", "b", "~"}),
         [](TextManager& t) { t.deleteRange(Position(1, 1), Position(2, 0)); }, L({"a", "b"})},
    };
    for (const Case& c : cases) {
        TextManager doc(&timers);
        loadRows(doc, c.before);
        c.edit(doc);
        EXPECT_EQ(rows(doc), c.after) << c.name;
        ASSERT_TRUE(doc.undo()) << c.name;
        EXPECT_EQ(rows(doc), c.before) << c.name << ", undone";
        ASSERT_TRUE(doc.redo()) << c.name;
        EXPECT_EQ(rows(doc), c.after) << c.name << ", redone";
    }
}

TEST_F(TextManagerTest, CleanLinesOnFillerOnlyDocumentThenInsertRebuilds)
{
    tm.setAllFileLines({FileLine::nullLine(), FileLine::nullLine()}, true);
    ASSERT_TRUE(tm.line(0).isNullLine());
    // With nothing but fillers, cleanLines leaves zero lines, so (0, 0) names no existing row;
    // insert must still accept it and build the first line again.
    tm.cleanLines();
    EXPECT_EQ(tm.lineCount(), 0);
    EXPECT_EQ(tm.insert(Position(0, 0), "a"), Position(0, 1));
    EXPECT_EQ(contents(tm), L({"a"}));
}

TEST_F(TextManagerTest, DeleteCases)
{
    fill(tm, "ab\n\ncd");
    EXPECT_EQ(tm.deleteRange(Position(0, 1), Position(2, 1)), Position(0, 1));
    EXPECT_EQ(contents(tm), L({"ad"}));
    tm.undo();
    EXPECT_EQ(contents(tm), L({"ab", "", "cd"}));

    fill(tm, "abc");
    tm.deleteRange(Position(0, 1), Position(0, 1));
    EXPECT_FALSE(tm.changed());

    fill(tm, "a\nb\nc");
    // The end row is exclusive, so rows 1 and 2 go. No line follows them, and an empty last line
    // stays behind; removing row 0 further down leaves none, as "b" and "c" follow it.
    tm.removeLines(1, 3);
    EXPECT_EQ(contents(tm), L({"a", ""}));
    fill(tm, "a\nb\nc");
    tm.removeLines(0, 1);
    EXPECT_EQ(contents(tm), L({"b", "c"}));

    fill(tm, "one\ntwo\nthree");
    // At column 0 the character to the left is the line break, so rows 1 and 2 join, and the
    // returned position is where "two" ended.
    EXPECT_EQ(tm.deleteAtLeft(Position(2, 0)), Position(1, 3));
    EXPECT_EQ(contents(tm), L({"one", "twothree"}));
    EXPECT_EQ(tm.deleteAtLeft(Position(0, 0)), Position(0, 0));
    EXPECT_EQ(tm.deleteAtRight(tm.end()), tm.end());
    tm.deleteAtRight(Position(0, 3));
    EXPECT_EQ(contents(tm), L({"onetwothree"}));
    // The joins above have left a single line, and removing that one is refused.
    EXPECT_THROW(tm.removeLine(0), std::out_of_range);
}

TEST_F(TextManagerTest, StalePositionsAreRefusedBeforeAnyChange)
{
    fill(tm, "ab\ncd");
    // One row too far, one column too far, a negative row and a negative column. Column 2 of "ab"
    // would still be valid, as the end of the line.
    const Position stale[] = {{2, 0}, {0, 3}, {-1, 0}, {1, -1}};
    for (const Position& p : stale) {
        EXPECT_THROW(tm.insert(p, "x"), std::out_of_range) << p.toString().toStdString();
        EXPECT_THROW(tm.deleteRange(Position(0, 0), p), std::out_of_range);
        EXPECT_THROW(tm.getText(Position(0, 0), p), std::out_of_range);
        EXPECT_THROW(tm.deleteAtLeft(p), std::out_of_range);
    }
    EXPECT_EQ(tm.text(), QStringLiteral("ab\ncd"));
    EXPECT_FALSE(tm.changed());
    // A replacement clamps its end instead.
    EXPECT_EQ(tm.set(Position(1, 1), Position(9, 9), "X"), Position(1, 2));
    // (9, 9) is brought back to the end of the text, (1, 2), so just "d" is replaced.
    EXPECT_EQ(tm.text(), QStringLiteral("ab\ncX"));
}

TEST_F(TextManagerTest, SetAllRecordsAndRunsCallbacksAtOnce)
{
    fill(tm, "same");
    int runs = 0;
    tm.addAfterChangeListener([&] { ++runs; });
    tm.setAll("same");
    // Counted straight after the call with no timer run, so the callback must come from within
    // setAll, even though the text is the same.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(tm.changed());
    EXPECT_TRUE(tm.canUndo());
}

TEST_F(TextManagerTest, TextWithLineEndAndStartCache)
{
    tm.setAllFileLines({FileLine("a"), FileLine::nullLine(), FileLine("b")}, true);
    EXPECT_EQ(tm.text(EOL::crlf), QStringLiteral("a\r\nb"));
    // The filler adds neither a character nor a line break, so the length is that of "a\nb", which
    // is 3.
    EXPECT_EQ(tm.length(), tm.text().size());

    fill(tm, "x\nx\nSTART\nx\nx\nx\nx\nSTART\n START");
    // The last line reading exactly START wins: rows 2 and 7 match, while row 8 has a leading
    // space and does not. Once row 7 becomes STARTX, the answer must fall back to row 2 instead of
    // staying at a remembered 7.
    EXPECT_EQ(tm.posSTART(), 7);
    tm.setLine(7, "STARTX");
    EXPECT_EQ(tm.posSTART(), 2);
    EXPECT_EQ(tm.maxLineLength(), 6);
    tm.deleteRange(Position(0, 0), tm.end());
    EXPECT_EQ(tm.posSTART(), -1);
    EXPECT_EQ(tm.maxLineLength(), 0);
}

TEST_F(TextManagerTest, MoveIsOneUndoStep)
{
    fill(tm, "abcdefg");
    // The target is given in the coordinates before the move. Taking out the two characters of
    // "ab" shifts column 5 to 3, so the moved text lies from (0, 3) to (0, 5).
    const auto [target, end] = tm.move(Position(0, 0), Position(0, 2), Position(0, 5));
    EXPECT_EQ(tm.text(), QStringLiteral("cdeabfg"));
    EXPECT_EQ(target, Position(0, 3));
    EXPECT_EQ(end, Position(0, 5));
    tm.undo();
    EXPECT_EQ(tm.text(), QStringLiteral("abcdefg"));
    EXPECT_FALSE(tm.canUndo());
    tm.redo();
    EXPECT_EQ(tm.text(), QStringLiteral("cdeabfg"));

    fill(tm, "12\nab\ncd");
    // The moved range is "12" with its line break. Once it is taken out, target row 2 becomes row
    // 1, and "cd" is split into "c12" and "d".
    tm.move(Position(0, 0), Position(1, 0), Position(2, 1));
    EXPECT_EQ(contents(tm), L({"ab", "c12", "d"}));
    tm.undo();
    EXPECT_EQ(contents(tm), L({"12", "ab", "cd"}));
}

TEST_F(TextManagerTest, HistoryMergesTypingAndBackspace)
{
    fill(tm, "");
    tm.insert(Position(0, 0), "a");
    tm.insert(Position(0, 1), "b");
    tm.insert(Position(0, 2), "c");
    // Each insertion starts where the one before it ended, so the three merge into one record.
    ASSERT_EQ(tm.history().undoStack().size(), 1);
    EXPECT_EQ(tm.history().undoStack().items()[0].to, Position(0, 3));
    EXPECT_EQ(tm.undo(), Position(0, 0));
    EXPECT_EQ(tm.text(), QString());

    fill(tm, "");
    tm.insert(Position(0, 0), "a");
    tm.insert(Position(0, 1), "b");
    tm.insert(Position(0, 0), "c"); // cursor moved away
    EXPECT_EQ(tm.history().undoStack().size(), 2);

    fill(tm, "xyz");
    tm.deleteAtLeft(Position(0, 3));
    tm.deleteAtLeft(Position(0, 2));
    tm.deleteAtLeft(Position(0, 1));
    ASSERT_EQ(tm.history().undoStack().size(), 1);
    const History& h = tm.history().undoStack().items()[0];
    // Backspace takes "z", "y" and "x" in that order, so merging has to put each character in
    // front of the text and move `from` back, while `to` stays at (0, 3).
    EXPECT_EQ(h.text, QStringLiteral("xyz"));
    EXPECT_EQ(h.from, Position(0, 0));
    EXPECT_EQ(h.to, Position(0, 3));
    EXPECT_EQ(tm.undo(), Position(0, 3));
    EXPECT_EQ(tm.text(), QStringLiteral("xyz"));

    fill(tm, "xyz");
    for (int i = 0; i < 3; ++i)
        tm.deleteAtRight(Position(0, 0));
    // Unlike backspaces, repeated deletions to the right of one position stay separate records.
    EXPECT_EQ(tm.history().undoStack().size(), 3);

    // Insert after delete at the same place starts a new record.
    fill(tm, "ab");
    tm.deleteAtLeft(Position(0, 2));
    tm.insert(Position(0, 1), "c");
    EXPECT_EQ(tm.history().undoStack().size(), 2);
}

TEST_F(TextManagerTest, UndoCapDropsWholeSteps)
{
    fill(tm, "abcdefgh");
    // A move (delete + combined insert) first, then separate records.
    tm.move(Position(0, 0), Position(0, 2), Position(0, 4));
    // The move takes two records, so undoLimit - 2 insertions fill the stack exactly. Each goes in
    // at (0, 0) and does not continue the one before, which keeps the records from merging.
    for (int i = 0; i < HistoryManager::undoLimit - 2; ++i)
        tm.insert(Position(0, 0), i % 2 ? "\n" : "x");
    EXPECT_EQ(tm.history().undoStack().size(), HistoryManager::undoLimit);
    // One more record: the oldest step (both halves of the move) goes.
    tm.insert(Position(0, 0), "\n");
    EXPECT_EQ(tm.history().undoStack().size(), HistoryManager::undoLimit - 1);
    // A combined record belongs with the one before it; left at the bottom of the stack, it would
    // let undo take back half of the move.
    EXPECT_FALSE(tm.history().undoStack().items().front().combined);
    int steps = 0;
    while (tm.undo())
        ++steps;
    EXPECT_EQ(steps, HistoryManager::undoLimit - 1);
    // The moved text is still there: nothing half-undone.
    EXPECT_EQ(tm.text(), QStringLiteral("cdabefgh"));
}

TEST_F(TextManagerTest, SixHundredAndOneRecordsKeepSixHundred)
{
    fill(tm, "");
    for (int i = 0; i < 601; ++i)
        tm.insert(Position(0, 0), "\n");
    EXPECT_EQ(tm.history().undoStack().size(), 600);
    int steps = 0;
    while (tm.undo())
        ++steps;
    EXPECT_EQ(steps, 600);
    // The oldest of the 601 line breaks has dropped out of the history and can no longer be
    // undone, so two lines remain.
    EXPECT_EQ(tm.lineCount(), 2);
}

TEST_F(TextManagerTest, ReplacementUndoRedo)
{
    fill(tm, "a hello b");
    tm.set(Position(0, 2), Position(0, 7), "hi");
    EXPECT_EQ(tm.text(), QStringLiteral("a hi b"));
    // Undo returns the end of the restored "hello", and redo the end of "hi".
    EXPECT_EQ(tm.undo(), Position(0, 7));
    EXPECT_EQ(tm.text(), QStringLiteral("a hello b"));
    EXPECT_EQ(tm.redo(), Position(0, 4));
    EXPECT_EQ(tm.text(), QStringLiteral("a hi b"));
    tm.insert(Position(0, 0), "z");
    EXPECT_FALSE(tm.canRedo());

    fill(tm, "l1\nl2\nl3");
    tm.set(Position(0, 1), Position(2, 1), "X\nY");
    EXPECT_EQ(tm.text(), QStringLiteral("lX\nY3"));
    tm.undo();
    EXPECT_EQ(tm.text(), QStringLiteral("l1\nl2\nl3"));
    tm.redo();
    EXPECT_EQ(tm.text(), QStringLiteral("lX\nY3"));

    TextManager empty(&timers);
    EXPECT_FALSE(empty.undo().has_value());
    EXPECT_FALSE(empty.redo().has_value());
}

TEST_F(TextManagerTest, RealNulLinesSurviveUndoAndReplacement)
{
    const QString nul(QChar(u'\0'));
    // A line holding one NUL character is real text, so isNullLine must not be judged from the
    // content, not even after the text has come back through the history.
    fill(tm, "a\n" + nul + "\nb");
    EXPECT_FALSE(tm.line(1).isNullLine());
    tm.deleteRange(Position(0, 0), tm.end());
    tm.undo();
    EXPECT_FALSE(tm.line(1).isNullLine());
    EXPECT_EQ(tm.line(1).content(), nul);
}

TEST_F(TextManagerTest, NotificationKindsAndLineCountListeners)
{
    fill(tm, "ab\ncd");
    std::vector<std::tuple<TextOp, Position, Position, std::optional<QString>>> seen;
    int lineCountCalls = 0;
    tm.addTextChangeListener([&](TextOp k, const Position& f, const Position& t, const std::optional<QString>& s) {
        seen.emplace_back(k, f, t, s);
    });
    tm.addControllerChangeListener([&] { ++lineCountCalls; });
    tm.insert(Position(0, 1), "x");
    tm.deleteRange(Position(0, 0), Position(1, 1));
    tm.set(Position(0, 0), Position(0, 1), "Q");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_tuple(TextOp::insert, Position(0, 1), Position(0, 2), std::optional<QString>()));
    EXPECT_EQ(seen[1], std::make_tuple(TextOp::remove, Position(0, 0), Position(1, 1), std::optional<QString>()));
    EXPECT_EQ(seen[2], std::make_tuple(TextOp::set, Position(0, 0), Position(0, 1), std::optional<QString>("Q")));
    // Of the three edits, the deletion alone changed the number of lines, by joining the two rows.
    EXPECT_EQ(lineCountCalls, 1);

    tm.disableNotification();
    tm.insert(Position(0, 0), "\n");
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(lineCountCalls, 2); // line-count listeners are not switched off
    // A notification that is switched off must not be left waiting on a timer either.
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(TextManagerTest, BlockStoreSurvivesLargeStructuralEdits)
{
    // Enough lines for many blocks; then splits, joins and bulk deletes
    // across block borders, checked against plain string arithmetic.
    QStringList ref;
    for (int i = 0; i < 1000; ++i)
        ref.append(QString::number(i));
    fill(tm, ref.join('\n'));
    // Keeps "1" of row 10 and "00" of row 900, which join to "100". Rows 11 to 900 go, 890 of
    // them, leaving 110; the erase on `ref` does the same with an exclusive end of 901.
    tm.deleteRange(Position(10, 1), Position(900, 1));
    ref[10] = ref[10].left(1) + ref[900].mid(1);
    ref.erase(ref.begin() + 11, ref.begin() + 901);
    EXPECT_EQ(contents(tm), ref);
    QString many;
    for (int i = 0; i < 500; ++i)
        many += QStringLiteral("\nn%1").arg(i);
    // `many` starts with a line break, so row 5 becomes empty and the old "5" ends up behind
    // "n499". Its 500 breaks add 500 lines.
    tm.insert(Position(5, 0), many);
    EXPECT_EQ(tm.lineCount(), ref.size() + 500);
    tm.undo();
    tm.undo();
    EXPECT_EQ(tm.lineCount(), 1000);
    EXPECT_EQ(tm.line(999).content(), QStringLiteral("999"));
}
