/*
 * Turns a line of text into running pixel positions, one per UTF-16 boundary. prefixWidths walks
 * the text and asks advance for each character's width, but handles tabs itself, since their width
 * depends on the position reached. ASCII widths are measured in the constructor, others on first
 * use.
 */
#include "code_editor/src/input/qt_text_measure.h"

#include <cmath>

namespace code_editor {

QtTextMeasure::QtTextMeasure(const QFont& font, int tabSize)
    : metrics_(font)
    , tabWidth_(metrics_.horizontalAdvance(QLatin1Char(' ')) * (tabSize < 1 ? 1 : tabSize))
{
    for (int c = 0; c < 128; ++c)
        ascii_[c] = metrics_.horizontalAdvance(QChar(c));
}

double QtTextMeasure::advance(QStringView text, qsizetype i, qsizetype& units) const
{
    const QChar c = text[i];
    units = 1;
    if (c.unicode() < 128)
        return ascii_[c.unicode()];
    char32_t code = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        code = QChar::surrogateToUcs4(c, text[i + 1]);
        units = 2;
    }
    if (const auto it = other_.constFind(code); it != other_.constEnd())
        return *it;
    const double w = metrics_.horizontalAdvance(text.mid(i, units).toString());
    other_.insert(code, w);
    return w;
}

void QtTextMeasure::prefixWidths(QStringView text, std::vector<double>& out) const
{
    out.resize(static_cast<std::size_t>(text.size()) + 1);
    out[0] = 0;
    double x = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'\t') {
            // With tabWidth_ 32 and x 40, floor(1.25) + 1 is 2, so the tab ends at 64. The 1e-9
            // makes a sum that rounding left just short of a stop count as having reached it.
            x = tabWidth_ > 0 ? (std::floor(x / tabWidth_ + 1e-9) + 1) * tabWidth_ : x;
            out[static_cast<std::size_t>(++i)] = x;
            continue;
        }
        qsizetype units = 1;
        x += advance(text, i, units);
        // A surrogate pair is one glyph: its low half adds no width.
        for (qsizetype k = 0; k < units; ++k)
            out[static_cast<std::size_t>(i + k) + 1] = k + 1 == units ? x : out[static_cast<std::size_t>(i + k)];
        i += units;
    }
}

} // namespace code_editor
