#include "code_editor/highlight/highlighter.h"

#include "code_editor/highlight/ecma_regex.h"

#include <algorithm>
#include <memory>

namespace code_editor {

namespace {

// Per-character attributes of the line being resolved. Each range writes its
// attributes straight into these arrays in list order, which gives the same
// result as collecting the ranges and resolving every position afterwards
// ("the last covering range that sets an attribute wins"), at the cost of the
// ranges' lengths instead of characters times ranges.
struct Canvas {
    std::vector<Argb> foreground;
    std::vector<Argb> background;
    std::vector<short> weight;
    std::vector<char> italic;
    std::vector<char> underline;

    Canvas(qsizetype size, const TextStyle& base, const HighlightData& defaults)
        : foreground(size, defaults.foreground.value_or(base.color))
        , background(size, defaults.background.value_or(base.backgroundColor))
        , weight(size, static_cast<short>(base.fontWeight))
        , italic(size, base.italic)
        , underline(size, base.underline || defaults.underline)
    {
    }

    void apply(qsizetype first, qsizetype last, const HighlightData& d)
    {
        first = std::max<qsizetype>(first, 0);
        last = std::min<qsizetype>(last, static_cast<qsizetype>(foreground.size()) - 1);
        if (last < first) {
            return;
        }
        const auto b = first;
        const auto e = last + 1;
        if (d.foreground) {
            std::fill(foreground.begin() + b, foreground.begin() + e, *d.foreground);
        }
        if (d.background) {
            std::fill(background.begin() + b, background.begin() + e, *d.background);
        }
        if (d.style) {
            std::fill(italic.begin() + b, italic.begin() + e, *d.style == FontStyle::italic);
        }
        if (d.weight) {
            std::fill(weight.begin() + b, weight.begin() + e, static_cast<short>(*d.weight));
        }
        if (d.underline) {
            std::fill(underline.begin() + b, underline.begin() + e, char{1});
        }
    }

    bool same(qsizetype a, qsizetype b) const
    {
        return foreground[a] == foreground[b] && background[a] == background[b] && weight[a] == weight[b]
            && italic[a] == italic[b] && underline[a] == underline[b];
    }

    TextStyle styleAt(qsizetype p, const TextStyle& base) const
    {
        TextStyle s = base;
        s.color = foreground[p];
        s.backgroundColor = background[p];
        s.fontWeight = weight[p];
        s.italic = italic[p] != 0;
        s.underline = underline[p] != 0;
        return s;
    }
};

void applyRule(const HighlightRule& rule, const QString& subject, const HighlightData& defaultStyle, Canvas& canvas)
{
    if (rule.singleCharacter) {
        const StyleList& styles = rule.style(QRegularExpressionMatch());
        if (styles.empty()) {
            return;
        }
        const HighlightData& style = styles.front() ? *styles.front() : defaultStyle;
        for (qsizetype p = 0; p < subject.size(); ++p) {
            if (rule.singleCharacter(subject[p].unicode())) {
                canvas.apply(p, p, style);
            }
        }
        return;
    }
    const MatchGuard guard = rule.guard ? rule.guard(subject) : MatchGuard{};
    const int groups = rule.regex.captureCount();
    qsizetype offset = 0;
    while (offset <= subject.size()) {
        const QRegularExpressionMatch m = rule.regex.match(subject, offset, QRegularExpression::NormalMatch, ecma::kMatchOptions);
        if (!m.hasMatch()) {
            return;
        }
        const qsizetype start = m.capturedStart(0);
        const qsizetype end = m.capturedEnd(0);
        if (guard && !guard(start)) {
            offset = start + 1;
            continue;
        }
        // An empty match ends the rule for this line (global matching would
        // otherwise have to step over it).
        if (start == end) {
            return;
        }
        const StyleList& styles = rule.style(m);
        if (groups > 0) {
            const QStringView matched = m.capturedView(0);
            for (int i = 1; i <= groups; ++i) {
                if (m.capturedStart(i) < 0 || static_cast<int>(styles.size()) < i) {
                    continue;
                }
                // Deliberately the first occurrence of the group's text in the
                // match, not the group's own offset: the tables were tuned to
                // this (e.g. the L of TOOL in "TOOL DEF 1 L+10").
                const QStringView text = m.capturedView(i);
                const qsizetype first = start + matched.indexOf(text);
                const auto& style = styles[static_cast<std::size_t>(i - 1)];
                canvas.apply(first, first + text.size() - 1, style ? *style : defaultStyle);
            }
        } else {
            const HighlightData& style = !styles.empty() && styles.front() ? *styles.front() : defaultStyle;
            canvas.apply(start, end - 1, style);
        }
        offset = end;
    }
}

} // namespace

const RuleTable& Highlighter::regexType() const
{
    static const RuleTable empty;
    return empty;
}

std::optional<HighlightData> Highlighter::headerHighlight() const
{
    return std::nullopt;
}

bool Highlighter::needCustomParsing(const QString&) const
{
    return false;
}

QList<HighlighterLineDecoration> Highlighter::customParsing(const QString&) const
{
    return {};
}

QList<StyledRun> Highlighter::parse(const QList<LineDecoration>& decorations, const TextStyle& baseStyle,
                                    const HighlightData& defaultStyle, bool isHeader, const QString& line) const
{
    if (isHeader) {
        if (const std::optional<HighlightData> header = headerHighlight()) {
            TextStyle s = baseStyle;
            s.color = header->foreground.value_or(s.color);
            s.backgroundColor = header->background.value_or(s.backgroundColor);
            if (header->style) {
                s.italic = *header->style == FontStyle::italic;
            }
            s.fontWeight = header->weight.value_or(s.fontWeight);
            return {StyledRun{line, s}};
        }
    }
    const RuleTable& table = regexType();
    // Without rules the line is one plain run. Deviation, by choice: when the
    // line carries decorations they are laid over it as on every other path,
    // since the compare view marks changed characters on exactly these lines.
    if (table.empty() && decorations.isEmpty()) {
        TextStyle s = baseStyle;
        s.color = defaultStyle.foreground.value_or(s.color);
        s.backgroundColor = defaultStyle.background.value_or(s.backgroundColor);
        return {StyledRun{line, s}};
    }

    // The extended text: the line plus one trailing space, so that a range
    // ending at the line's length (an empty line's decoration) shows.
    const qsizetype size = line.size() + 1;
    Canvas canvas(size, baseStyle, defaultStyle);
    if (!table.empty()) {
        const QString subject = ecma::matchSubject(line);
        for (const HighlightRule& rule : table) {
            applyRule(rule, subject, defaultStyle, canvas);
        }
        if (needCustomParsing(line)) {
            for (const HighlighterLineDecoration& range : customParsing(line)) {
                canvas.apply(range.first, range.last, range.data);
            }
        }
    }
    for (const LineDecoration& decoration : decorations) {
        canvas.apply(decoration.start, decoration.end,
                     HighlightData{std::nullopt, decoration.color, 400, FontStyle::normal, false});
    }

    const QString text = line + u' ';
    // Counted first so that the list is allocated once: growing a QList of
    // runs one by one costs more than the whole resolution on long lines.
    qsizetype runCount = 1;
    for (qsizetype p = 1; p < size; ++p) {
        runCount += canvas.same(p - 1, p) ? 0 : 1;
    }
    QList<StyledRun> runs;
    runs.reserve(runCount);
    qsizetype runStart = 0;
    for (qsizetype p = 1; p <= size; ++p) {
        if (p == size || !canvas.same(runStart, p)) {
            runs.append(StyledRun{text.mid(runStart, p - runStart), canvas.styleAt(runStart, baseStyle)});
            runStart = p;
        }
    }
    return runs;
}

namespace rules {

bool isWordCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

StyleFunction constant(StyleList styles)
{
    return [styles = std::move(styles)](const QRegularExpressionMatch&) -> const StyleList& { return styles; };
}

MatchGuardFactory notAfterWord(QString word)
{
    return [word = std::move(word)](QStringView line) -> MatchGuard {
        // Scans the line once, left to right, as the queries arrive in
        // increasing order: remembers where the last occurrence of the word
        // ended and where the last line terminator was.
        struct Scan {
            QStringView line;
            QString word;
            qsizetype scanned = 0;
            qsizetype lastWordEnd = -1;
            qsizetype lastTerminator = -1;
        };
        auto scan = std::make_shared<Scan>(Scan{line, word});
        return [scan](qsizetype start) {
            Scan& s = *scan;
            const qsizetype n = s.word.size();
            for (; s.scanned < start; ++s.scanned) {
                const qsizetype i = s.scanned;
                if (ecma::isLineTerminator(s.line[i])) {
                    s.lastTerminator = i;
                }
                if (i + 1 >= n
                    && s.line.sliced(i + 1 - n, n).compare(s.word, Qt::CaseInsensitive) == 0) {
                    s.lastWordEnd = i + 1;
                }
            }
            // Blocked when an occurrence ends at or before the start and no
            // line terminator lies between its end and the start.
            const bool blocked = s.lastWordEnd >= 0 && s.lastTerminator < s.lastWordEnd;
            return !blocked;
        };
    };
}

} // namespace rules

} // namespace code_editor
