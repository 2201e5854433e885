#include "veltra_edit/service/pdf_export/pdf_line.h"

#include "code_editor/highlight/ecma_regex.h"

#include <algorithm>
#include <vector>

namespace veltra_edit {

namespace {

using code_editor::Argb;
using code_editor::FontStyle;
using code_editor::HighlightData;

// What a rule gives a match when its style function gives nothing.
constexpr HighlightData _plainStyle{Argb{0xFF000000}, Argb{0x00000000}, 400, FontStyle::normal, false};

const HighlightData &_firstStyle(const code_editor::StyleList &styles) {
    return !styles.empty() && styles.front() ? *styles.front() : _plainStyle;
}

void _ruleRecords(const code_editor::HighlightRule &rule, const QString &subject,
                  std::vector<_LineDecoration> &out) {
    if (rule.singleCharacter) {
        // Same records as matching the one-character expression repeatedly,
        // without an engine call per character.
        const HighlightData &style = _firstStyle(rule.style(QRegularExpressionMatch()));
        for (qsizetype p = 0; p < subject.size(); ++p) {
            if (rule.singleCharacter(subject[p].unicode())) out.push_back({int(p), int(p), style});
        }
        return;
    }
    // The guard stands for a look-behind that the expression had but PCRE2
    // cannot compile; honouring it keeps the matches those of the expression.
    const code_editor::MatchGuard guard = rule.guard ? rule.guard(subject) : code_editor::MatchGuard{};
    qsizetype offset = 0;
    while (offset <= subject.size()) {
        const QRegularExpressionMatch m =
            rule.regex.match(subject, offset, QRegularExpression::NormalMatch, code_editor::ecma::kMatchOptions);
        if (!m.hasMatch()) return;
        const qsizetype start = m.capturedStart(0);
        const qsizetype end = m.capturedEnd(0);
        if (guard && !guard(start)) {
            offset = start + 1;
            continue;
        }
        if (start == end) return;  // an empty match ends this rule's matches
        out.push_back({int(start), int(end - 1), _firstStyle(rule.style(m))});
        offset = end;
    }
}

}  // namespace

std::vector<_LineDecoration> pdfLineDecorations(const code_editor::Highlighter &highlighter, const QString &text,
                                                const QList<code_editor::LineDecoration> &decorations) {
    std::vector<_LineDecoration> records;
    const code_editor::RuleTable &table = highlighter.regexType();
    if (table.empty()) return records;
    const QString subject = code_editor::ecma::matchSubject(text);
    for (const code_editor::HighlightRule &rule : table) _ruleRecords(rule, subject, records);
    for (const code_editor::LineDecoration &d : decorations) {
        records.push_back({d.start, d.end, HighlightData{std::nullopt, d.color, 400, FontStyle::normal, false}});
    }
    return records;
}

QList<PdfSpan> parsePdfLine(const code_editor::Highlighter &highlighter, const QString &text,
                            const QList<code_editor::LineDecoration> &decorations) {
    if (highlighter.regexType().empty()) return {PdfSpan{text, {}}};
    const std::vector<_LineDecoration> records = pdfLineDecorations(highlighter, text, decorations);

    // Every record sets background, weight and slant outright and the
    // foreground when it has one, so laying the records over the text in
    // order gives, at each position, the fold over the records covering it
    // in that order, for the cost of the records' lengths.
    const QString extended = text + u' ';
    const qsizetype size = extended.size();
    std::vector<PdfSpanStyle> styles(static_cast<size_t>(size));
    for (const _LineDecoration &r : records) {
        const qsizetype first = std::max<qsizetype>(r.start, 0);
        const qsizetype last = std::min<qsizetype>(r.end, size - 1);
        for (qsizetype i = first; i <= last; ++i) {
            PdfSpanStyle &s = styles[size_t(i)];
            if (r.style.foreground) s.foreground = *r.style.foreground;
            const bool transparent = !r.style.background || (*r.style.background >> 24) == 0;
            s.background = transparent ? std::nullopt : r.style.background;
            s.italic = r.style.style == FontStyle::italic;
            s.bold = r.style.weight == 700;
        }
    }

    QList<PdfSpan> spans;
    qsizetype runStart = 0;
    for (qsizetype p = 1; p <= size; ++p) {
        if (p == size || !(styles[size_t(p)] == styles[size_t(runStart)])) {
            spans.append(PdfSpan{extended.mid(runStart, p - runStart), styles[size_t(runStart)]});
            runStart = p;
        }
    }
    return spans;
}

}  // namespace veltra_edit
