#pragma once

#include "code_editor/highlight/colour_helpers.h"
#include "code_editor/highlight/highlighter.h"

#include <optional>

namespace code_editor {

struct TemplateColors {
    HighlightData code;
    HighlightData expression;
    HighlightData statement;
    HighlightData comment;
    HighlightData invalid;

    static TemplateColors light();
    static TemplateColors dark();
};

// Program text with template markup: statements {% %}, comments {# #} and
// expressions {{ }}; a line that opens an expression inside another is
// marked as an error as a whole.
class TemplateHighlighter : public Highlighter {
public:
    explicit TemplateHighlighter(bool dark);

    const RuleTable& regexType() const override;
    bool needCustomParsing(const QString& line) const override;
    QList<HighlighterLineDecoration> customParsing(const QString& line) const override;
    const TemplateColors& colors() const { return colors_; }

private:
    TemplateColors colors_;
    mutable std::optional<RuleTable> _regex;
};

// No rules, no header, no custom pass: every line is one plain run.
class DefaultHighlighter : public Highlighter {
public:
    DefaultHighlighter() = default;
};

} // namespace code_editor
