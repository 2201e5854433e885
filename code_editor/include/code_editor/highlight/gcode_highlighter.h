#pragma once

#include "code_editor/highlight/colour_helpers.h"
#include "code_editor/highlight/highlighter.h"

#include <QSet>
#include <QString>

#include <optional>

namespace code_editor {

struct GCodeColors {
    HighlightData invalid;
    HighlightData headerLine;
    HighlightData programNumber;
    HighlightData blockNumber;
    HighlightData gotoTarget;
    HighlightData comment;
    HighlightData quoteComment;
    HighlightData gCode;
    HighlightData mCode;
    HighlightData keyword;
    HighlightData bracket;
    HighlightData function;
    HighlightData variable;
    HighlightData operator_;
    HighlightData number;
    LetterStyles letters;

    static GCodeColors light();
    static GCodeColors dark();
};

// ISO G-code. The first rule marks every word character as an error and
// later rules recolour what they recognise; a custom pass checks square
// brackets and colours the expressions inside them.
class GCodeHighlighter : public Highlighter {
public:
    explicit GCodeHighlighter(bool dark);

    const RuleTable& regexType() const override;
    std::optional<HighlightData> headerHighlight() const override;
    bool needCustomParsing(const QString& line) const override;
    QList<HighlighterLineDecoration> customParsing(const QString& line) const override;
    // Styles of the tokens of a bracket expression; columns are `offset` plus
    // the position in `text`.
    QList<HighlighterLineDecoration> parseInnerContent(QStringView text, int offset) const;

    const GCodeColors& colors() const { return colors_; }

private:
    GCodeColors colors_;
    QSet<QString> logicalWords_;
    mutable std::optional<RuleTable> _regex;
};

} // namespace code_editor
