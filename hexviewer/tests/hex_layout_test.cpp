#include "hexviewer/byte_classes.h"
#include "hexviewer/hex_layout.h"

#include <gtest/gtest.h>

using namespace hexviewer;

TEST(HexBytes, PrintableAndReadableClasses) {
    struct Case {
        int value;
        bool printable;
        bool readable;
    };
    const Case cases[] = {
        {0, false, false},  {8, false, false},  {9, false, true},    {10, false, true},  {11, false, false},
        {13, false, true},  {31, false, false}, {32, true, true},    {126, true, true},  {127, false, false},
        {128, true, true},  {160, true, true},  {255, true, true},   {256, false, false}, {-1, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isPrintable(c.value), c.printable) << c.value;
        EXPECT_EQ(isReadable(c.value), c.readable) << c.value;
    }
    EXPECT_EQ(characterNames().size(), 35u);
    EXPECT_TRUE(hasGlyph(0x41) && hasGlyph(0xA0) && hasGlyph(0xFF));
    EXPECT_FALSE(hasGlyph(0x80) || hasGlyph(0x9F) || hasGlyph(0x7F) || hasGlyph(0x0A));
    EXPECT_EQ(characterName(10), QStringLiteral("LF (Line Feed)"));
    EXPECT_FALSE(characterName(65));
}

// Rows at the end of the data: a full last row has no blank cells, one byte
// more opens a row of one byte and fifteen blanks; 0 bytes give no row.
TEST(HexRowsArithmetic, RowsAtTheEndOfTheData) {
    struct Case {
        qint64 length;
        qint64 rows;
        int lastRowBytes;
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {15, 1, 15}, {16, 1, 16}, {17, 2, 1},
                          {qint64(64) << 20, qint64(4) << 20, 16}, {(qint64(64) << 20) - 1, qint64(4) << 20, 15}};
    for (const Case &c : cases) {
        EXPECT_EQ(rowCount(c.length), c.rows) << c.length;
        EXPECT_EQ(bytesInRow(c.length, c.rows - 1), c.rows ? c.lastRowBytes : 0) << c.length;
        EXPECT_EQ(bytesInRow(c.length, c.rows), 0) << c.length;
    }
    const QByteArray seventeen(17, 'A');
    EXPECT_EQ(entryAt(seventeen, 1, 0), std::optional<std::uint8_t>(0x41));
    EXPECT_FALSE(entryAt(seventeen, 1, 1));
    EXPECT_EQ(hexCellText(entryAt(seventeen, 1, 15)), QStringLiteral("  "));
    EXPECT_EQ(charCellText(entryAt(seventeen, 1, 15)), QStringLiteral(" "));
    EXPECT_FALSE(entryAt(QByteArray(), 0, 0));

    EXPECT_EQ(offsetText(0), QStringLiteral("00000000"));
    EXPECT_EQ(offsetText(4096), QStringLiteral("00010000"));
    EXPECT_EQ(offsetText((qint64(64) << 20) / 16 - 1), QStringLiteral("03FFFFF0"));
    EXPECT_EQ(offsetText(qint64(1) << 28), QStringLiteral("100000000"));
}

TEST(HexCells, PositionsAndHits) {
    EXPECT_EQ(hexCellX(0), 150);
    EXPECT_EQ(hexCellX(3), 240);
    EXPECT_EQ(hexCellX(4), 290);  // a group gap of 20 after every fourth
    EXPECT_EQ(hexCellX(15), 660);
    EXPECT_EQ(charCellX(0), 760);
    EXPECT_EQ(charCellX(15), 910);

    // Text widths of 18 (two digits) and 9 (one character).
    struct Case {
        double x;
        std::optional<Hit> hit;
    };
    const Case cases[] = {
        {20, std::nullopt},                // the offset column
        {144, Hit{0, Column::hex}},        // the span's left end: 150 - 6
        {143.9, std::nullopt},
        {174, Hit{0, Column::hex}},        // its right end: 150 + 18 + 6
        {175, Hit{1, Column::hex}},
        {265, std::nullopt},               // in the gap between groups
        {290, Hit{4, Column::hex}},
        {684, Hit{15, Column::hex}},
        {700, std::nullopt},
        {760, Hit{0, Column::text}},
        {759.4, std::nullopt},             // left of 760: the hex column, which ends at 684
        {769.9, Hit{1, Column::text}},
        {915, Hit{15, Column::text}},
        {930, std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(hitTest(c.x, 18, 9), c.hit) << c.x;
}

TEST(HexCells, TextsAndDetails) {
    struct Case {
        std::uint8_t byte;
        const char16_t *hex, *cell, *details;
    };
    const Case cases[] = {
        {0x41, u"41", u"A", u"A"},
        {0x0A, u"0A", u".", u"LF (Line Feed) "},
        {0x7F, u"7F", u".", u"DEL (Delete) "},
        {0xA0, u"A0", u"\u00A0", u"NBSP (Non-breaking space) \u00A0"},
        {0x00, u"00", u".", u"NUL (Null character) "},
        {0xE9, u"E9", u"\u00E9", u"\u00E9"},
        {0xFF, u"FF", u"\u00FF", u"\u00FF"},
        {0x85, u"85", u".", u""},  // a C1 control code: printable, but no glyph to draw
        {0x9F, u"9F", u".", u""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hexCellText(c.byte), QString::fromUtf16(c.hex));
        EXPECT_EQ(charCellText(c.byte), QString::fromUtf16(c.cell));
        EXPECT_EQ(selectionHex(c.byte), QStringLiteral("0x") + QString::fromUtf16(c.hex));
        EXPECT_EQ(selectionStr(c.byte), QString::fromUtf16(c.details));
    }
}

TEST(HexGoTo, OffsetInput) {
    using E = OffsetInput::Error;
    struct Case {
        const char *text;
        qint64 length;
        std::optional<qint64> offset;
        E error;
    };
    const Case cases[] = {
        {"0", 100, 0, E::none},
        {"1f", 100, 31, E::none},
        {"  0x1F ", 100, 31, E::none},
        {"0X63", 100, 99, E::none},          // the last byte
        {"64", 100, std::nullopt, E::beyondEnd},  // 0x64 = 100: one past the end
        {"0", 0, std::nullopt, E::beyondEnd},     // empty data has no offset
        {"", 100, std::nullopt, E::empty},
        {"   ", 100, std::nullopt, E::empty},
        {"0x", 100, std::nullopt, E::notHexadecimal},
        {"12g", 100, std::nullopt, E::notHexadecimal},
        {"-1", 100, std::nullopt, E::notHexadecimal},
        {"1 0", 100, std::nullopt, E::notHexadecimal},
        {"\xd9\xa3", 100, std::nullopt, E::notHexadecimal},  // an Arabic-Indic digit three
        {"FFFFFFFFFFFFFFFFFFFF", 100, std::nullopt, E::beyondEnd},  // never wraps round
        {"0000000000000000000000001", 100, 1, E::none},
    };
    for (const Case &c : cases) {
        const OffsetInput in = parseOffset(QString::fromUtf8(c.text), c.length);
        EXPECT_EQ(in.offset, c.offset) << c.text;
        EXPECT_EQ(in.error, c.error) << c.text;
    }
}

TEST(HexSelectionRules, CaretMovesStayOnTheData) {
    const qint64 length = 20;
    HexSelection s = moveCaret({}, 1, false, length);
    EXPECT_EQ(s, (HexSelection{0, 0, Column::hex}));  // the first move starts at byte 0
    s = moveCaret(s, 16, true, length);
    EXPECT_EQ(s.start(), 0);
    EXPECT_EQ(s.end(), 17);
    EXPECT_EQ(s.size(), 17);
    s = moveCaret(s, 16, true, length);  // clamped to the last byte
    EXPECT_EQ(s.caret, 19);
    EXPECT_EQ(s.anchor, 0);
    s = moveCaret(s, -100, false, length);
    EXPECT_EQ(s, (HexSelection{0, 0, Column::hex}));
    // A backwards selection still reads start < end.
    const HexSelection back{10, 4, Column::text};
    EXPECT_EQ(back.start(), 4);
    EXPECT_EQ(back.end(), 11);
    EXPECT_TRUE(back.contains(10));
    EXPECT_FALSE(back.contains(11));
    EXPECT_TRUE(moveCaret({3, 3, Column::hex}, 1, false, 0).empty());
    const HexSelection one = moveCaret({}, 0, false, 1);
    EXPECT_EQ(one.size(), 1);
    EXPECT_EQ(moveCaret(one, 5, true, 1).size(), 1);
}

TEST(HexCopy, BothFormsOfARange) {
    const QByteArray bytes("A\x00\x0a\x7f\xe9 ~\x85", 8);
    EXPECT_EQ(copyAsHex(bytes, 0, 8), QStringLiteral("41 00 0A 7F E9 20 7E 85"));
    EXPECT_EQ(copyAsText(bytes, 0, 8), QString::fromUtf16(u"A...\u00E9 ~."));
    EXPECT_EQ(copyAsHex(bytes, 4, 5), QStringLiteral("E9"));
    EXPECT_EQ(copyAsHex(bytes, 5, 100), QStringLiteral("20 7E 85"));  // clamped to the data
    EXPECT_EQ(copyAsHex(bytes, 3, 3), QString());
    EXPECT_EQ(copyAsText(QByteArray(), 0, 1), QString());
    EXPECT_EQ(copyAsHex(QByteArray(), 0, 1), QString());
}

// One byte per UTF-16 unit: e acute keeps its byte, the euro sign (U+20AC)
// shows its low byte, a character beyond the basic plane its two surrogates'.
TEST(HexCopy, TextAsLowBytes) {
    EXPECT_EQ(lowBytes(QString::fromUtf16(u"\u00E9\u20AC\U0001F600A")), QByteArray("\xE9\xAC\x3D\x00\x41", 5));
    EXPECT_EQ(lowBytes(QString()), QByteArray());
}
