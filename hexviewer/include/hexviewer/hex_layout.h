#pragma once

// The arithmetic of the hex view, kept apart from painting so that it can be
// checked without a screen: rows of 16 bytes, where each cell of a row sits,
// which cell a pointer position hits, the texts of the cells and the details
// bar, reading a typed offset, and the two copy forms of a selection.
//
// The bytes are never split into row objects: a row is an index into the
// byte array (row r holds the bytes 16 r .. 16 r + 15, the last row fewer),
// so 64 MiB of data cost 64 MiB and nothing per row. Coordinates are logical
// pixels from the row's left edge.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace hexviewer {

inline constexpr int kBytesPerRow = 16;
inline constexpr int kRowHeight = 35;
inline constexpr int kPanelWidth = 1000;
inline constexpr int kOffsetX = 20;
inline constexpr int kHexColumnX = 150;
inline constexpr int kHexCellStep = 30;
inline constexpr int kHexGroupGap = 20;
inline constexpr int kCharColumnX = 760;
inline constexpr int kCharCellStep = 10;
inline constexpr int kFontPixelSize = 15;

// Number of rows for `length` bytes: 0 bytes give none, 16 one, 17 two.
qint64 rowCount(qint64 length);
// Bytes present in `row` (0..16); 0 for a row past the end.
int bytesInRow(qint64 length, qint64 row);
// The byte at entry `i` (0..15) of `row`, or none past the end.
std::optional<std::uint8_t> entryAt(const QByteArray &bytes, qint64 row, int i);

// The row's first offset in upper-case hexadecimal, at least 8 digits.
QString offsetText(qint64 row);

// Left edge of the text of entry `i` in each column.
int hexCellX(int i);
int charCellX(int i);

enum class Column { hex, text };

struct Hit {
    int index = 0;  // 0..15
    Column column = Column::hex;
    bool operator==(const Hit &) const = default;
};

// The entry whose hit span holds `x`: the cell's text widened to 30 (hex)
// or 10 (text) centred on it. `hexTextWidth` and `charTextWidth` are the
// widths of a two-digit and a one-character text in the view's font. Left
// of the character column only the hexadecimal column is tried, from its
// left edge on only the character column, so both columns mark one byte.
std::optional<Hit> hitTest(double x, double hexTextWidth, double charTextWidth);

// The cell texts: two upper-case digits or two blanks; the character, "."
// for a byte without a glyph (see hasGlyph), one blank for an absent entry.
QString hexCellText(std::optional<std::uint8_t> byte);
QString charCellText(std::optional<std::uint8_t> byte);

// The two parts of the details bar's `selection` text: "0x41" and the
// name with one blank after it (when the byte has one) followed by the
// character (when it has a glyph).
QString selectionHex(std::uint8_t byte);
QString selectionStr(std::uint8_t byte);

// A typed offset: hexadecimal digits, optionally after "0x"; blanks around
// it are ignored. It must name a byte of the data.
struct OffsetInput {
    enum class Error { none, empty, notHexadecimal, beyondEnd };
    std::optional<qint64> offset;
    Error error = Error::none;
};
OffsetInput parseOffset(QStringView text, qint64 length);

// A range of bytes chosen by the user: `anchor` is where it began, `caret`
// where it ends now (both inclusive byte offsets); the column is the one it
// was made in, which decides the form Ctrl+C copies. Empty while no byte
// has been chosen.
struct HexSelection {
    qint64 anchor = -1;
    qint64 caret = -1;
    Column column = Column::hex;

    bool empty() const { return anchor < 0 || caret < 0; }
    qint64 start() const { return std::min(anchor, caret); }
    qint64 end() const { return std::max(anchor, caret) + 1; }  // exclusive
    qint64 size() const { return empty() ? 0 : end() - start(); }
    bool contains(qint64 offset) const { return !empty() && offset >= start() && offset < end(); }
    bool operator==(const HexSelection &) const = default;
};

// The caret moved by `delta` bytes and kept on a byte of the data; with
// `extend` the anchor stays, otherwise the selection shrinks to the caret.
// An empty selection starts at the first byte. Empty data: empty.
HexSelection moveCaret(HexSelection selection, qint64 delta, bool extend, qint64 length);

// A text as bytes: the low 8 bits of each UTF-16 unit, so a character
// above 255 shows its low byte and one outside the basic plane two bytes,
// one per surrogate.
QByteArray lowBytes(const QString &text);

// Copy forms. Hexadecimal: upper-case pairs separated by one blank
// ("41 0A FF"). Text: the character column as shown, "." for every byte
// without a glyph, so no control character reaches the clipboard.
// The range is clamped to the data; an empty range gives the empty text.
QString copyAsHex(const QByteArray &bytes, qint64 start, qint64 end);
QString copyAsText(const QByteArray &bytes, qint64 start, qint64 end);

// The largest selection copied at once: its hexadecimal text is three
// characters a byte and is made on the UI thread, where 4 MiB take a few
// milliseconds and a whole 64 MiB file would stall the window.
inline constexpr qint64 kCopyLimit = qint64(4) << 20;

}  // namespace hexviewer
