/*
 * Highlights template markup in two passes. Regex rules first paint the line as code, then a
 * trailing backslash, statements and comments over it. After them parse calls customParsing for
 * lines that pass needCustomParsing, and its expression ranges, or one invalid range for the whole
 * line, cover the rule colours.
 */
#include "code_editor/highlight/template_highlighter.h"

#include "code_editor/highlight/ecma_regex.h"

#include <array>

namespace code_editor {

namespace {

// Compiled once per process. Case-insensitive, though none depends on case.
const std::array<QRegularExpression, 4>& compiledRules()
{
    // regexType refers to these by index. The statement and comment patterns are greedy, so two
    // statements on one line are painted as one span from the first {% to the last %}.
    static const std::array<QRegularExpression, 4> rules = {
        ecma::compile(QStringLiteral(R"((.*))"), true),
        ecma::compile(QStringLiteral(R"(( \\)$)"), true),
        ecma::compile(QStringLiteral(R"(({%.*%}))"), true),
        ecma::compile(QStringLiteral(R"(({#.*#}))"), true),
    };
    return rules;
}

} // namespace

TemplateColors TemplateColors::light()
{
    return {fixedStyle(0xFF605E5C), fixedStyle(0xFFD1540A), fixedStyle(0xFFF7630C, 0x1EF7630C),
            fixedStyle(0xFF979593, 0x14000000), fixedStyle(0xFFB90D1C, 0x14E81123)};
}

TemplateColors TemplateColors::dark()
{
    return {fixedStyle(0xC8FFFFFF), fixedStyle(0xFFF7630C), fixedStyle(0xFFF87A30, 0x1EF7630C),
            fixedStyle(0xFFB3B0AD, 0x28FFFFFF), fixedStyle(0xFFEC404F, 0x28E81123)};
}

TemplateHighlighter::TemplateHighlighter(bool dark)
    : colors_(dark ? TemplateColors::dark() : TemplateColors::light())
{
}

const RuleTable& TemplateHighlighter::regexType() const
{
    // Built on the first call from this object's colours and kept, so a later change to colors_
    // would not show. The returned reference points into the highlighter.
    if (!_regex) {
        const auto& re = compiledRules();
        _regex = RuleTable{
            {re[0], rules::constant({colors_.code}), {}},
            {re[1], rules::constant({colors_.expression}), {}},
            {re[2], rules::constant({colors_.statement}), {}},
            {re[3], rules::constant({colors_.comment}), {}},
        };
    }
    return *_regex;
}

bool TemplateHighlighter::needCustomParsing(const QString& line) const
{
    // Only a cheap filter that ignores order: "}} {{" passes, and customParsing then returns no
    // range.
    return line.contains(QStringLiteral("{{")) && line.contains(QStringLiteral("}}"));
}

QList<HighlighterLineDecoration> TemplateHighlighter::customParsing(const QString& line) const
{
    QList<HighlighterLineDecoration> found;
    int open = -1;
    int nested = -1;
    const int n = static_cast<int>(line.size());
    for (int p = 0; p < n; ++p) {
        // The pair test advances one character at a time, so "{{{" also counts as nested: open is
        // 0 and nested becomes 1.
        if (p + 1 < n && line[p] == u'{' && line[p + 1] == u'{') {
            if (open >= 0) {
                if (nested < 0) {
                    nested = p;
                }
            } else {
                open = p;
            }
        } else if (p > 0 && line[p - 1] == u'}' && line[p] == u'}' && open >= 0) {
            // Both ends are inclusive, as Canvas::apply expects: "{{a}}" gives 0 to 4. A closing
            // pair with nothing open is ignored.
            found.append({open, p, colors_.expression});
            open = -1;
        }
    }
    // One nested opening discards the expression ranges found so far, even if the braces balance.
    if (nested >= 0) {
        // Up to the line's length: the trailing space of the run is marked too.
        return {HighlighterLineDecoration{0, n, colors_.invalid}};
    }
    return found;
}

} // namespace code_editor
