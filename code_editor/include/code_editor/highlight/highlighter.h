#pragma once

#include "code_editor/file/line_decoration.h"
#include "code_editor/highlight/highlight_data.h"
#include "code_editor/theme/text_style.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace code_editor {

// A piece of a line with one resolved style.
struct StyledRun {
    QString text;
    TextStyle style;

    friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

// Gives the styles of a match's capture groups. The returned list must
// outlive the call (rules return lists owned by their highlighter).
using StyleFunction = std::function<const StyleList&(const QRegularExpressionMatch&)>;

// Stands in for an unbounded look-behind at the start of a rule's
// expression, which PCRE2 cannot compile. A factory is called once per line
// (with the text the expression runs on) and the guard it returns is asked,
// for each candidate match in increasing order of start column, whether the
// look-behind holds there. A refused candidate makes the search resume one
// column further on, as an ECMAScript engine whose look-behind failed would.
using MatchGuard = std::function<bool(qsizetype start)>;
using MatchGuardFactory = std::function<MatchGuard(QStringView line)>;

// Decides one UTF-16 code unit; see HighlightRule::singleCharacter.
using CharacterPredicate = bool (*)(char16_t);

// One entry of a rule table: the compiled expression, the styles of its
// groups and, rarely, the look-behind it stands for.
struct HighlightRule {
    QRegularExpression regex;
    StyleFunction style;
    MatchGuardFactory guard;
    // Set only for an expression that is one capture group around a single
    // character class, with a style function that ignores the match and no
    // guard: parse then styles every code unit the predicate accepts without
    // running the engine. The result is the same; it saves one engine call
    // per character on the tables' first rule, `(\w)`, which matches most of
    // a line. Readers of the table with their own loop may ignore it.
    CharacterPredicate singleCharacter = nullptr;
};

// Rules in the order they are applied; later rules win.
using RuleTable = std::vector<HighlightRule>;

// The syntax highlighter base: turns one line into styled runs. Not a
// QObject and not shared between threads. The output depends only on the
// arguments of parse, the highlighter's fixed colour set and its rule table;
// there is no state carried from line to line. Columns are UTF-16 code units.
// Subclasses capture `this` in their style functions, so highlighters are
// neither copied nor moved.
class Highlighter {
public:
    Highlighter() = default;
    Highlighter(const Highlighter&) = delete;
    Highlighter& operator=(const Highlighter&) = delete;
    virtual ~Highlighter() = default;

    // The rule table; built on first use and kept. The base has none.
    virtual const RuleTable& regexType() const;
    // The style of the lines above the START line, if any.
    virtual std::optional<HighlightData> headerHighlight() const;
    virtual bool needCustomParsing(const QString& line) const;
    virtual QList<HighlighterLineDecoration> customParsing(const QString& line) const;

    // The runs of one line: rules in table order, then the custom pass, then
    // the line's decorations, each attribute taken from the last range that
    // sets it, over a trailing space appended to the text. A header line
    // (when the highlighter has a header style) is one run without the
    // trailing space, as is every line of a highlighter without rules and
    // without decorations on the line.
    QList<StyledRun> parse(const QList<LineDecoration>& decorations, const TextStyle& baseStyle,
                           const HighlightData& defaultStyle, bool isHeader, const QString& line) const;
};

// Rule-building helpers for the concrete highlighters.
namespace rules {

// A style function that always returns `styles`.
StyleFunction constant(StyleList styles);

// For `(?<!(WORD).*)` in front of an expression: the match may not start
// after an occurrence of `word` (compared ignoring ASCII case) with nothing
// but non-line-terminators in between.
MatchGuardFactory notAfterWord(QString word);

// The code units ECMAScript's `\w` matches, case-insensitively or not:
// [A-Za-z0-9_].
bool isWordCharacter(char16_t c);

} // namespace rules

} // namespace code_editor
