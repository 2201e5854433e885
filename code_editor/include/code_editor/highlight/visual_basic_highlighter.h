#pragma once

#include "code_editor/highlight/colour_helpers.h"
#include "code_editor/highlight/highlighter.h"

#include <QStringList>

#include <optional>

namespace code_editor {

struct VisualBasicColors {
    HighlightData keyword;
    HighlightData directive;
    HighlightData string;
    HighlightData comment;

    static VisualBasicColors light();
    static VisualBasicColors dark();
};

// Visual Basic: keywords, conditional-compilation directives, double-quoted
// strings and apostrophe comments.
class VisualBasicHighlighter : public Highlighter {
public:
    explicit VisualBasicHighlighter(bool dark);

    const RuleTable& regexType() const override;
    const VisualBasicColors& colors() const { return colors_; }

    // The keyword entries in the order they are tried (a word ending in a
    // dollar sign comes before the same word without it).
    static const QStringList& keywords();

private:
    // Compiles case-sensitively (the keyword and directive expressions are
    // the exception, see the .cpp).
    static QRegularExpression _r(const QString& pattern);

    VisualBasicColors colors_;
    mutable std::optional<RuleTable> _regex;
};

} // namespace code_editor
