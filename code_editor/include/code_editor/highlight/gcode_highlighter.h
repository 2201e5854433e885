#pragma once

#include "code_editor/highlight/address_highlighter.h"

#include <QSet>
#include <QString>

namespace code_editor {

// The shared colours, with G among the address letters.
struct GCodeColors : AddressColors {
    HighlightData invalid;
    HighlightData programNumber;
    HighlightData gotoTarget;
    HighlightData keyword;
    HighlightData bracket;
    HighlightData function;
    HighlightData variable;
    HighlightData operator_;
    HighlightData number;

    static GCodeColors light();
    static GCodeColors dark();
};

// ISO G-code. The first rule marks every word character as an error and
// later rules recolour what they recognise; a custom pass checks square
// brackets and colours the expressions inside them.
class GCodeHighlighter : public AddressHighlighter {
public:
    explicit GCodeHighlighter(bool dark);

    bool needCustomParsing(const QString& line) const override;
    QList<HighlighterLineDecoration> customParsing(const QString& line) const override;
    // Styles of the tokens of a bracket expression; columns are `offset` plus
    // the position in `text`.
    QList<HighlighterLineDecoration> parseInnerContent(QStringView text, int offset) const;

    const GCodeColors& colors() const { return colors_; }

private:
    const AddressColors& _colors() const override { return colors_; }
    RuleTable _buildRules() const override;

    GCodeColors colors_;
    QSet<QString> logicalWords_;
};

} // namespace code_editor
