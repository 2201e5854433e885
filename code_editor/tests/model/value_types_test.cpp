/*
 * Pins down the value semantics of positions, lines and sections: what equality, order and hashing
 * look at, and what copying, joining and updating carry over. Each test builds its own objects and
 * shares no state with the others, so they can run in any order.
 */
#include "code_editor/controllers/position.h"
#include "code_editor/controllers/section.h"
#include "code_editor/file/file_line.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace code_editor;

TEST(Position, ExpectedColumnTakesNoPartInOrderEqualityOrHash)
{
    const Position a(3, 4);
    // The third argument sets the expected column, so a and b are both (3, 4) and differ only in
    // that field.
    const Position b = a.copyWith(std::nullopt, std::nullopt, 9);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    // Equal values must hash alike, or a hash container could hold both as separate keys.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_LT(Position(1, 9), Position(2, 0));
    EXPECT_LT(Position(2, 0), Position(2, 1));
    EXPECT_EQ(Position(2, 5).toString(), QStringLiteral("Position{line: 2, column: 5}"));
}

TEST(Position, CloneAndCopyWithCarryTheOldColumnAsExpectedColumn)
{
    const Position p(0, 4);
    EXPECT_EQ(p.clone().expectedColumn(), 4);
    EXPECT_FALSE(p.expectedColumn().has_value());

    const Position moved = p.copyWith(std::nullopt, 9);
    EXPECT_EQ(moved.column(), 9);
    EXPECT_EQ(moved.expectedColumn(), 4);
    // Moving again keeps the first expected column.
    EXPECT_EQ(moved.copyWith(1, 2).expectedColumn(), 4);

    // The last argument wins over the explicit 7 and leaves the copy with no expected column.
    EXPECT_FALSE(p.copyWith(std::nullopt, 9, 7, true).expectedColumn().has_value());
    EXPECT_EQ(p.copyWith(std::nullopt, 9, 7).expectedColumn(), 7);
}

TEST(FileLine, NullLineContentRules)
{
    FileLine line = FileLine::nullLine();
    EXPECT_TRUE(line.isNullLine());
    EXPECT_EQ(line.length(), 0);
    EXPECT_EQ(line.substring(0), QString());
    // An explicit end past the length of 0 throws, while the open-ended call above gives an empty
    // string.
    EXPECT_THROW(line.substring(0, 1), std::out_of_range);
    EXPECT_EQ(line.toString(), QStringLiteral("Line{@Empty}"));

    line.setContent(QString());
    EXPECT_TRUE(line.isNullLine());
    line.setContent(QStringLiteral("x"));
    EXPECT_FALSE(line.isNullLine());
    EXPECT_EQ(line.content(), QStringLiteral("x"));
}

TEST(FileLine, JoiningLines)
{
    const LineDecoration shared{LineDecorationType::background, 0xff00ff00u, 1, 2};
    const LineDecoration leftOnly{LineDecorationType::background, 0xffff0000u, 0, 0};
    const FileLine left(QStringLiteral("ab"), QStringLiteral("left error"), 0x11u, {leftOnly, shared});
    const FileLine right(QStringLiteral("cd"), std::nullopt, 0x22u, {shared});

    // Joining is not symmetric: a null right side makes the whole result null and drops "ab",
    // while a null left side further down yields the right line's content.
    EXPECT_TRUE((left + FileLine::nullLine()).isNullLine());

    const FileLine joined = left + right;
    EXPECT_FALSE(joined.isNullLine());
    EXPECT_EQ(joined.content(), QStringLiteral("abcd"));
    EXPECT_EQ(joined.error(), QStringLiteral("left error"));
    // The right line's highlight replaces 0x11, whereas its missing error leaves the left one's in
    // place.
    EXPECT_EQ(joined.highlight(), 0x22u);
    // The decoration found in both lines appears once, and the list comparison also fixes the
    // order.
    EXPECT_EQ(joined.decorations(), (QList<LineDecoration>{shared, leftOnly}));

    const FileLine fromNull = FileLine::nullLine() + right;
    EXPECT_FALSE(fromNull.isNullLine());
    EXPECT_EQ(fromNull.content(), QStringLiteral("cd"));
    EXPECT_EQ(fromNull.decorations(), QList<LineDecoration>{shared});
}

TEST(FileLine, EqualityCopyAndUpdate)
{
    FileLine a(QStringLiteral("G1"), QStringLiteral("e"), 0x1u);
    const FileLine b(QStringLiteral("G1"), QStringLiteral("e"), 0x2u);
    // Only the highlights differ here, 0x1 against 0x2, so they take no part in equality.
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, FileLine(QStringLiteral("G1")));
    EXPECT_NE(FileLine(), FileLine::nullLine());
    EXPECT_EQ(a.toString(), QStringLiteral("Line{G1, error: e}"));

    // Changing a copy leaves the source alone.
    FileLine c = a;
    c.setError(std::nullopt);
    EXPECT_EQ(a.error(), QStringLiteral("e"));

    FileLine null = FileLine::nullLine();
    const FileLine copied = null.copyWith(QStringLiteral("x"));
    EXPECT_FALSE(copied.isNullLine());

    // Updating from a null line also clears the error "e" and the highlight 0x1 that a held.
    a.update(null);
    EXPECT_TRUE(a.isNullLine());
    EXPECT_FALSE(a.error().has_value());
    EXPECT_FALSE(a.highlight().has_value());
}

TEST(Section, Equality)
{
    EXPECT_EQ(Section(0, 5), Section(0, 5));
    EXPECT_NE(Section(0, 5), Section(10, 12));
}
