/*
 * Converts between byte offsets, rows and x positions, and turns bytes into the text that is shown
 * or copied, without a widget or stored state. Painting and hit testing take cell positions from
 * the same functions, so a cell is found where it is drawn. A byte's offset is its row times
 * kBytesPerRow plus its index in the row. Offsets from typed text or caret moves stay between 0
 * and length - 1, and the copy functions clamp a half-open range to the data.
 */
#include "hexviewer/hex_layout.h"

#include "hexviewer/byte_classes.h"

#include <algorithm>
#include <limits>

namespace hexviewer {

namespace {

const char16_t kDigits[] = u"0123456789ABCDEF";

// A cell is wider than its text: the spare part of the span is split evenly on both sides. With
// left 100, text 18 and span 30 the pad is 6, so x from 94 to 124 counts.
bool _within(double x, double left, double textWidth, double span) {
    const double pad = (span - textWidth) / 2;
    return x >= left - pad && x <= left + textWidth + pad;
}

}  // namespace

qint64 rowCount(qint64 length) { return length <= 0 ? 0 : (length + kBytesPerRow - 1) / kBytesPerRow; }

int bytesInRow(qint64 length, qint64 row) {
    if (row < 0) return 0;
    const qint64 first = row * kBytesPerRow;
    if (first >= length) return 0;
    return int(std::min<qint64>(kBytesPerRow, length - first));
}

// The index is checked by itself first, as an index past the row would otherwise name a byte of
// the next one.
std::optional<std::uint8_t> entryAt(const QByteArray &bytes, qint64 row, int i) {
    if (i < 0 || i >= kBytesPerRow || row < 0) return std::nullopt;
    const qint64 at = row * kBytesPerRow + i;
    if (at >= bytes.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes[at]);
}

QString offsetText(qint64 row) {
    return QString::number(row * kBytesPerRow, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

// Integer division adds one gap per finished group of four: cells 0 to 3 get none, 4 to 7 one.
int hexCellX(int i) { return kHexColumnX + kHexCellStep * i + kHexGroupGap * (i / 4); }

int charCellX(int i) { return kCharColumnX + kCharCellStep * i; }

std::optional<Hit> hitTest(double x, double hexTextWidth, double charTextWidth) {
    if (x >= kCharColumnX) {
        for (int i = 0; i < kBytesPerRow; ++i) {
            if (_within(x, charCellX(i), charTextWidth, kCharCellStep)) return Hit{i, Column::text};
        }
        return std::nullopt;
    }
    for (int i = 0; i < kBytesPerRow; ++i) {
        if (_within(x, hexCellX(i), hexTextWidth, kHexCellStep)) return Hit{i, Column::hex};
    }
    return std::nullopt;
}

QString hexCellText(std::optional<std::uint8_t> byte) {
    if (!byte) return QStringLiteral("  ");
    const QChar pair[2] = {QChar(kDigits[*byte >> 4]), QChar(kDigits[*byte & 15])};
    return QString(pair, 2);
}

QString charCellText(std::optional<std::uint8_t> byte) {
    if (!byte) return QStringLiteral(" ");
    if (!hasGlyph(*byte)) return QStringLiteral(".");
    return QString(QChar(char16_t(*byte)));
}

QString selectionHex(std::uint8_t byte) { return QStringLiteral("0x") + hexCellText(byte); }

QString selectionStr(std::uint8_t byte) {
    QString out;
    if (auto name = characterName(byte)) out = *name + QLatin1Char(' ');
    if (hasGlyph(byte)) out += QChar(char16_t(byte));
    return out;
}

OffsetInput parseOffset(QStringView text, qint64 length) {
    OffsetInput out;
    QStringView digits = text.trimmed();
    if (digits.startsWith(u"0x", Qt::CaseInsensitive)) digits = digits.mid(2);
    // A lone "0x" is reported as not hexadecimal, as something was typed.
    if (digits.isEmpty()) {
        out.error = text.trimmed().isEmpty() ? OffsetInput::Error::empty : OffsetInput::Error::notHexadecimal;
        return out;
    }
    // Leading zeros are allowed; more significant digits than a 64-bit
    // offset holds are past any data, not a wrapped-around number.
    qint64 value = 0;
    bool tooLarge = false;
    for (const QChar c : digits) {
        // isDigit also accepts digits of other scripts, hence the ASCII bound.
        const int d = c.isDigit() && c.unicode() < 128 ? c.unicode() - u'0'
                      : (c.unicode() >= u'a' && c.unicode() <= u'f') ? c.unicode() - u'a' + 10
                      : (c.unicode() >= u'A' && c.unicode() <= u'F') ? c.unicode() - u'A' + 10
                                                                      : -1;
        if (d < 0) {
            out.error = OffsetInput::Error::notHexadecimal;
            return out;
        }
        // Tested before multiplying: the largest value let through gives at most 16 * (2^59 - 1) +
        // 15 = 2^63 - 1, which still fits. The loop goes on after that, so a later bad digit is
        // still reported as such.
        if (value > (std::numeric_limits<qint64>::max() >> 4)) tooLarge = true;
        else value = value * 16 + d;
    }
    if (tooLarge || value >= length) {
        out.error = OffsetInput::Error::beyondEnd;
        return out;
    }
    out.offset = value;
    return out;
}

// With nothing selected, a move in either direction selects byte 0. Otherwise the caret stops at
// the ends: with length 100, caret 95 and delta 16 it lands on 99.
HexSelection moveCaret(HexSelection selection, qint64 delta, bool extend, qint64 length) {
    if (length <= 0) return {};
    if (selection.empty()) {
        selection.anchor = selection.caret = 0;
        if (delta <= 0) return selection;
        delta = 0;
    }
    const qint64 caret = std::clamp<qint64>(selection.caret + delta, 0, length - 1);
    selection.caret = caret;
    if (!extend) selection.anchor = caret;
    return selection;
}

QByteArray lowBytes(const QString &text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    const char16_t *from = reinterpret_cast<const char16_t *>(text.constData());
    char *to = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) to[i] = char(from[i] & 0xFF);
    return bytes;
}

QString copyAsHex(const QByteArray &bytes, qint64 start, qint64 end) {
    start = std::clamp<qint64>(start, 0, bytes.size());
    end = std::clamp<qint64>(end, start, bytes.size());
    if (end == start) return {};
    // Three characters per byte less the last blank, so 3 bytes take 8. The blanks are already in
    // place and the loop writes digits alone.
    QString out(3 * (end - start) - 1, QLatin1Char(' '));
    QChar *to = out.data();
    for (qint64 i = start; i < end; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        to[0] = QChar(kDigits[b >> 4]);
        to[1] = QChar(kDigits[b & 15]);
        to += 3;
    }
    return out;
}

QString copyAsText(const QByteArray &bytes, qint64 start, qint64 end) {
    start = std::clamp<qint64>(start, 0, bytes.size());
    end = std::clamp<qint64>(end, start, bytes.size());
    // Starts as dots, so a byte without a glyph keeps one and the text has one character per byte.
    QString out(end - start, QLatin1Char('.'));
    QChar *to = out.data();
    for (qint64 i = start; i < end; ++i, ++to) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (hasGlyph(b)) *to = QChar(char16_t(b));
    }
    return out;
}

}  // namespace hexviewer
