#pragma once

#include "code_editor/input/text_measure.h"
#include "code_editor/theme/text_style.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>

namespace code_editor {

struct TextSize {
    double width = 0;
    double height = 0;
};

// The text with each tab replaced by the spaces up to the next stop; stops
// every `tabSize` characters counted from the start of the text, at least
// one space per tab. `tabSize` below 1 is taken as 1.
QString expandTabs(QStringView text, int tabSize);

// Width and height of a single-line text in `style` after tab expansion,
// laid out by Qt (the reference the fast measure below agrees with).
TextSize _calculateTextSize(const QString& text, const TextStyle& style, int tabSize);

// The editor's width measure (`xPos`): the pixel width of a text drawn in the
// code style with tab stops. Every horizontal position of a pane (caret,
// selection, find marks, click to column) comes from here, so painting and
// hit testing agree by construction.
//
// Deliberate deviation from laying the text out on every call: the width is
// the sum of the characters' advances, each measured once per measurer
// (ASCII in a table, the rest on first sight). For the editor's monospaced
// fonts, which neither kern nor change advances through their ligatures,
// this is the laid-out width; it keeps a 1 000 000-character line and a
// caret at its end O(length) arithmetic instead of a text layout.
//
// Cheap to copy (shared font data). UI thread only.
class TextMeasurer final : public TextMeasure {
public:
    TextMeasurer(const TextStyle& style, int tabSize);

    // The controllers' measure (hit testing) is this very one, so a click
    // lands on the column the caret is drawn at.
    double width(QStringView text) const override { return xPos(text); }
    void prefixWidths(QStringView text, std::vector<double>& out) const override;

    // Width of `text` (tab stops counted from its first character).
    double xPos(QStringView text) const;
    // Width of the first `column` characters of `text` (clamped to its length).
    double xPosColumn(QStringView text, qsizetype column) const { return xPos(text.left(column)); }
    // Advance of one character (a surrogate pair counts once, at its high half).
    double advance(QStringView text, qsizetype index) const;
    double spaceAdvance() const { return ascii_[' ']; }
    int tabSize() const { return tabSize_; }
    // The height of "@" plus 2: every row of a pane, text and gutter alike.
    // Rounded up to whole pixels so rows never straddle a pixel.
    int lineHeight() const { return lineHeight_; }
    const QFont& font() const { return font_; }
    double ascent() const { return metrics_.ascent(); }
    // QFontMetricsF(font()).height(), without making the metrics again.
    double fontHeight() const { return metrics_.height(); }

private:
    QFont font_;
    QFontMetricsF metrics_;
    int tabSize_;
    int lineHeight_;
    std::array<double, 128> ascii_{};
    mutable QHash<char32_t, double> other_;
};

} // namespace code_editor
