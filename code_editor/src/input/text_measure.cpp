/*
 * Derives a line's width from its prefix widths or, with fixed cells, by counting columns.
 */
#include "code_editor/input/text_measure.h"

namespace code_editor {

double TextMeasure::width(QStringView text) const
{
    std::vector<double> w;
    prefixWidths(text, w);
    // back() needs prefixWidths to leave at least one element, even for empty text.
    return w.back();
}

double MonospaceTextMeasure::width(QStringView text) const
{
    long long cells = 0;
    // With tabSize_ 4, a tab after 5 cells gives (5 / 4 + 1) * 4 = 8.
    for (const QChar c : text)
        cells = c == u'\t' ? (cells / tabSize_ + 1) * tabSize_ : cells + 1;
    return static_cast<double>(cells) * cellWidth_;
}

void MonospaceTextMeasure::prefixWidths(QStringView text, std::vector<double>& out) const
{
    out.resize(static_cast<std::size_t>(text.size()) + 1);
    long long cells = 0;
    out[0] = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        cells = text[i] == u'\t' ? (cells / tabSize_ + 1) * tabSize_ : cells + 1;
        out[static_cast<std::size_t>(i) + 1] = static_cast<double>(cells) * cellWidth_;
    }
}

} // namespace code_editor
