#pragma once

#include "code_editor/input/text_measure.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>

#include <array>

namespace code_editor {

// Widths in the editor's code font from QFontMetricsF, each character's
// advance summed (the code fonts are monospaced and unkerned, so the sum is
// what the view draws); a tab reaches the next multiple of tabSize space
// widths. Advances are cached per character, so measuring a long line is
// one table lookup per character. UI thread only (font metrics are not
// shared across threads).
class QtTextMeasure final : public TextMeasure {
public:
    QtTextMeasure(const QFont& font, int tabSize);

    void prefixWidths(QStringView text, std::vector<double>& out) const override;

private:
    double advance(QStringView text, qsizetype i, qsizetype& units) const;

    QFontMetricsF metrics_;
    double tabWidth_;
    std::array<double, 128> ascii_{};
    mutable QHash<char32_t, double> other_;
};

} // namespace code_editor
