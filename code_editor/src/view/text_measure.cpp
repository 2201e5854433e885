/*
 * Measures text in a given style, with tabs filled to column stops. TextMeasurer measures ASCII
 * once at construction and other characters on first use, keeping them in other_, which const
 * calls therefore modify. xPos and prefixWidths add up these single advances, while
 * _calculateTextSize lays out the whole string.
 */
#include "code_editor/view/text_measure.h"

#include "code_editor/theme/editor_fonts.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace code_editor {

QString expandTabs(QStringView text, int tabSize)
{
    // A size of 0 would make the modulo below divide by zero.
    tabSize = std::max(1, tabSize);
    if (!text.contains(u'\t'))
        return text.toString();
    QString out;
    out.reserve(text.size() + 4 * tabSize);
    for (QChar c : text) {
        if (c == u'\t') {
            // With tabSize 4, a tab after "ab" adds 4 - 2 % 4 = 2 spaces; at column 4 it adds a
            // full 4.
            const qsizetype fill = tabSize - out.size() % tabSize;
            out.append(QString(fill, u' '));
        } else {
            out.append(c);
        }
    }
    return out;
}

TextSize _calculateTextSize(const QString& text, const TextStyle& style, int tabSize)
{
    const QFont font = fontForStyle(style);
    QTextLayout layout(expandTabs(text, tabSize), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The huge width keeps the line from wrapping, so the natural width covers the whole text.
    line.setLineWidth(1e9);
    layout.endLayout();
    return {line.naturalTextWidth(), line.height()};
}

TextMeasurer::TextMeasurer(const TextStyle& style, int tabSize)
    : font_(fontForStyle(style)), metrics_(font_), tabSize_(std::max(1, tabSize))
{
    for (int c = 0; c < 128; ++c)
        ascii_[static_cast<std::size_t>(c)] = metrics_.horizontalAdvance(QChar(c));
    // advance() knows no column, so a tab counts as one space there; xPos and prefixWidths handle
    // tabs before any lookup.
    ascii_['\t'] = ascii_[' '];
    lineHeight_ = static_cast<int>(std::ceil(_calculateTextSize(QStringLiteral("@"), style, tabSize_).height)) + 2;
}

double TextMeasurer::advance(QStringView text, qsizetype i) const
{
    const char16_t c = text[i].unicode();
    if (c < 128)
        return ascii_[c];
    char32_t key = c;
    QString piece(text[i]);
    // The high half carries the width of the pair and the low half gives 0, so a sum over units
    // counts the character once. An unpaired half is measured alone.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        key = QChar::surrogateToUcs4(c, text[i + 1].unicode());
        piece.append(text[i + 1]);
    } else if (QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate()) {
        return 0; // counted with its high half
    }
    auto it = other_.constFind(key);
    if (it != other_.constEnd())
        return *it;
    const double w = metrics_.horizontalAdvance(piece);
    other_.insert(key, w);
    return w;
}

double TextMeasurer::xPos(QStringView text) const
{
    double width = 0;
    qsizetype column = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\t') {
            const qsizetype fill = tabSize_ - column % tabSize_;
            width += fill * ascii_[' '];
            column += fill;
        } else {
            width += c < 128 ? ascii_[c] : advance(text, i);
            // Columns count UTF-16 units, as out.size() does in expandTabs, so a surrogate pair
            // moves on by two.
            ++column;
        }
    }
    return width;
}

// out[i] is the x position before unit i, hence one entry more than the text; empty text gives
// {0}. Tab and column steps must match xPos, so that the last entry equals its result.
void TextMeasurer::prefixWidths(QStringView text, std::vector<double>& out) const
{
    out.resize(static_cast<std::size_t>(text.size()) + 1);
    out[0] = 0;
    double width = 0;
    qsizetype column = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\t') {
            const qsizetype fill = tabSize_ - column % tabSize_;
            width += fill * ascii_[' '];
            column += fill;
        } else {
            width += c < 128 ? ascii_[c] : advance(text, i);
            ++column;
        }
        out[static_cast<std::size_t>(i) + 1] = width;
    }
}

} // namespace code_editor
