/*
 * Checks caret movement and selection queries. The word-move table draws the caret into each line;
 * parse() turns a drawing into plain text and a column, which is compared with where
 * CursorController ends up. The edge test walks one caret through a fixed text, so its assertions
 * depend on the moves before them. The selection test needs no text at all.
 */
#include "code_editor/controllers/cursor_controller.h"
#include "code_editor/notifier/manual_timer.h"

#include <gtest/gtest.h>

using namespace code_editor;

namespace {

// "‸" marks the cursor and "␣" a space, as in the word-move table.
struct Marked {
    QString line;
    int column;
};

// Both marks are single characters and the space mark is swapped one for one, so the column is
// that of the finished line: "G01␣‸X10" gives "G01 X10" and 4. A string without a caret gives -1.
Marked parse(const QString& marked)
{
    QString s = marked;
    s.replace(QStringLiteral("\u2423"), QStringLiteral(" "));
    const int column = int(s.indexOf(QChar(0x2038)));
    s.remove(QChar(0x2038));
    return {s, column};
}

// The order of the members matters: each is built with the address of the one before it.
struct CursorFixture : ::testing::Test {
    ManualTimerFactory timers;
    TextManager tm{&timers};
    CursorController cursor{&tm};
};

using CursorTest = CursorFixture;

} // namespace

TEST_F(CursorTest, WordMoves)
{
    struct Case {
        const char* marked;
        const char* left;  // nullptr: end of the previous line
        const char* right; // nullptr: start of the next line
    };
    const Case cases[] = {
        {"G01␣X10␣Y20‸", "G01␣X10␣‸Y20", nullptr},
        {"G01␣X10␣‸", "G01␣‸X10␣", nullptr},
        {"X10␣␣‸", "X10‸␣␣", nullptr},
        {"a(bc‸", "a(‸bc", nullptr},
        {"a(b‸", "a‸(b", nullptr},
        {"X10.5‸", "X10‸.5", nullptr},
        {"X10‸.5", "‸X10.5", "X10.5‸"},
        {"‸G01␣X10", nullptr, "G01␣‸X10"},
        {"G01␣‸X10", "‸G01␣X10", "G01␣X10‸"},
        {"‸X(1)", nullptr, "X‸(1)"},
        {"X‸(1)", "‸X(1)", "X(1‸)"},
        {"‸ab␣␣", nullptr, "ab␣‸␣"},
    };
    for (const Case& c : cases) {
        const Marked m = parse(QString::fromUtf8(c.marked));
        tm.setAll(QStringLiteral("before\n") + m.line + QStringLiteral("\nafter"));
        for (const bool right : {false, true}) {
            cursor.moveToCoords(1, m.column);
            if (right)
                cursor.moveWordRight(tm.line(1));
            else
                cursor.moveWordLeft(tm.line(1));
            const char* expected = right ? c.right : c.left;
            const Position want = expected ? Position(1, parse(QString::fromUtf8(expected)).column)
                                           : (right ? Position(2, 0) : Position(0, 6));
            EXPECT_EQ(cursor.position(), want) << c.marked << (right ? " right" : " left");
        }
    }
}

TEST_F(CursorTest, ExpectedColumnAndEdges)
{
    tm.setAll(QStringLiteral("12345678\n12\n12345678"));
    cursor.moveToCoords(0, 6);
    cursor.moveDown();
    EXPECT_EQ(cursor.position(), Position(1, 2));
    EXPECT_EQ(cursor.position().expectedColumn(), 6);
    cursor.moveDown();
    EXPECT_EQ(cursor.position(), Position(2, 6));
    EXPECT_FALSE(cursor.position().expectedColumn().has_value());
    cursor.moveDown(); // last line: stays
    EXPECT_EQ(cursor.position(), Position(2, 6));
    cursor.moveUp();
    cursor.moveLeft(); // forgets the expected column
    cursor.moveDown();
    EXPECT_EQ(cursor.position(), Position(2, 1));

    cursor.moveEndDoc();
    cursor.moveRight();
    EXPECT_EQ(cursor.position(), Position(2, 8));
    cursor.moveStartDoc();
    cursor.moveLeft();
    EXPECT_EQ(cursor.position(), Position(0, 0));
    cursor.moveToCoords(0, 8);
    cursor.moveRight();
    EXPECT_EQ(cursor.position(), Position(1, 0));
    cursor.moveLeft();
    EXPECT_EQ(cursor.position(), Position(0, 8));

    // Stale positions are clamped into the document as it is now.
    cursor.moveToCoords(-5, 3);
    EXPECT_EQ(cursor.position(), Position(0, 3));
    cursor.moveToCoords(100000, 999);
    EXPECT_EQ(cursor.position(), Position(2, 8));
    tm.setAll(QStringLiteral("x"));
    // The caret still stands at (2, 8) from the longer text. It is clamped into the single line,
    // which gives its end, column 1.
    cursor.moveRight();
    EXPECT_EQ(cursor.position(), Position(0, 1));
}

TEST(Selection, OrderAndLineQueries)
{
    SelectionController s;
    s.set(2, 5);
    s.update(2, 5);
    EXPECT_FALSE(s.hasSelection());
    EXPECT_EQ(s.start(), Position(2, 5));
    EXPECT_EQ(s.end(), Position(2, 5));
    s.update(-1, -3);
    // update() raises negative values to 0, whereas set() takes them as they are.
    EXPECT_EQ(s.extent(), Position(0, 0));
    s.set(-1, -2);
    EXPECT_EQ(s.anchor(), Position(-1, -2));

    s.set(5, 0);
    s.update(2, 0); // made upwards
    EXPECT_EQ(s.start(), Position(2, 0));
    EXPECT_EQ(s.end(), Position(5, 0));
    for (int line = 0; line < 7; ++line) {
        EXPECT_EQ(s.lineHasSelection(line), line >= 2 && line <= 5) << line;
        EXPECT_EQ(s.isLineFullySelected(line), line == 3 || line == 4) << line;
    }
    EXPECT_EQ(s.lineSelectionStart(2), 0);
    EXPECT_EQ(s.lineSelectionEnd(5), 0);
    EXPECT_EQ(s.lineSelectionEnd(3), -1);
    EXPECT_TRUE(s.isPositionInSelection(Position(2, 0)));
    EXPECT_TRUE(s.isPositionInSelection(Position(5, 0)));
    EXPECT_FALSE(s.isPositionInSelection(Position(5, 1)));
    EXPECT_EQ(s.toString(), QStringLiteral("Selection{start: Position{line: 2, column: 0}, end: Position{line: 5, column: 0}}"));
}
