/*
 * Highlights G-code in two ways. The table from _buildRules() styles a line by regular
 * expressions; for lines that needCustomParsing() picks out, customParsing() pairs up square
 * brackets, which may nest, and parseInnerContent() styles the tokens between them. Expressions
 * and the function and comparison words are shared by the process, while the colours belong to
 * each object and are chosen in its constructor.
 */
#include "code_editor/highlight/gcode_highlighter.h"

#include "code_editor/highlight/ecma_regex.h"

#include <QStringList>

#include <vector>

namespace code_editor {

namespace {

// Used twice: joined into the expression for a name before "[", and looked up by
// parseInnerContent(). A name added here reaches both.
const QStringList& functionNames()
{
    static const QStringList names = {
        QStringLiteral("SQRT"), QStringLiteral("ABS"),  QStringLiteral("SIN"),   QStringLiteral("COS"),
        QStringLiteral("TAN"),  QStringLiteral("ASIN"), QStringLiteral("ACOS"),  QStringLiteral("ATAN"),
        QStringLiteral("ROUND"), QStringLiteral("FUP"), QStringLiteral("FIX"),   QStringLiteral("LN"),
        QStringLiteral("EXP"),  QStringLiteral("BCD"),  QStringLiteral("BIN"),   QStringLiteral("PRM"),
    };
    return names;
}

const QSet<QString>& comparisonWords()
{
    static const QSet<QString> words = {QStringLiteral("EQ"), QStringLiteral("NE"), QStringLiteral("LT"),
                                        QStringLiteral("GT"), QStringLiteral("LE"), QStringLiteral("GE")};
    return words;
}

// The dialect's own expressions, compiled once per process and shared by
// every G-code highlighter; _buildRules places them among the shared rules.
const std::vector<QRegularExpression>& ownPatterns()
{
    // _buildRules() refers to these by position, so an insertion shifts every re[n] after it.
    static const std::vector<QRegularExpression> patterns = compileTablePatterns({
        QStringLiteral(R"((\w))"),
        QStringLiteral(R"((=)\s*(\d+))"),
        QStringLiteral(R"((?:[+-\/*])\s*(\d+|\w+))"),
        QStringLiteral(R"(([+-\/*=]))"),
        QStringLiteral(R"(([A-Z])(:?\[))"),
        QStringLiteral(R"((![\d]+L[\d]+))"),
        QStringLiteral(R"(^([O|:][\d]+))"),
        QStringLiteral(R"((GOTO)[\s]*(#?[\d]+))"),
        QStringLiteral(R"((#[\d]+))"),
        u'(' + functionNames().join(u'|') + QStringLiteral(R"()\[)"),
        QStringLiteral(R"((IF|WHILE)[\s]*\[)"),
        QStringLiteral(R"(\][\s]*(DO[\d]+|THEN))"),
        QStringLiteral(R"((END[\d]+))"),
        QStringLiteral(R"((\(.*\)))"),
    });
    return patterns;
}

// Case-sensitive: lower-case words inside brackets are not tokens.
const QRegularExpression& innerTokenRegex()
{
    // A variable is listed before a plain number, so "#100" is taken as one token.
    static const QRegularExpression re = ecma::compile(QStringLiteral(R"((#[0-9]+|\d+(\.\d+)?|[+\-*/]|[A-Z]+))"), false);
    return re;
}

const QRegularExpression& innerNumberRegex()
{
    static const QRegularExpression re = ecma::compile(QStringLiteral(R"(^\d+(\.\d+)?$)"), false);
    return re;
}

} // namespace

GCodeColors GCodeColors::light()
{
    GCodeColors c;
    // Copies the common palette into the base part of c; the dialect's own colours are then filled
    // in around it.
    static_cast<AddressColors&>(c) = AddressColors::light();
    c.invalid = fixedStyle(0xFFEC404F, 0x1EE81123, true, true);
    c.programNumber = fixedStyle(0xFF252423);
    c.gotoTarget = fixedStyle(0xFF8A8886, 0x00000000, false, false, true);
    c.keyword = fixedStyle(0xFF0078D4);
    c.bracket = fixedStyle(0xFF268CDA);
    c.function = fixedStyle(0xFF0078D4);
    c.variable = fixedStyle(0xFF60ABE4);
    c.operator_ = fixedStyle(0xFF60ABE4);
    c.number = fixedStyle(0xFF60ABE4);
    // Without this entry the address word rule would treat G as an unknown letter and give it the
    // invalid style.
    addLetters(c.letters, "G", 0xFFF7630C, 0xFFF7630C);
    return c;
}

GCodeColors GCodeColors::dark()
{
    GCodeColors c;
    static_cast<AddressColors&>(c) = AddressColors::dark();
    c.invalid = fixedStyle(0xFFEC404F, 0x64E81123, true, true);
    c.programNumber = fixedStyle(0x96FFFFFF);
    c.gotoTarget = fixedStyle(0x64FFFFFF, 0x00000000, false, true, false);
    c.keyword = fixedStyle(0xFFEC404F);
    c.bracket = fixedStyle(0xFF60ABE4);
    c.function = fixedStyle(0xFF268CDA);
    c.variable = fixedStyle(0xFFF7630C, 0x00000000, false, true);
    c.operator_ = fixedStyle(0xFFF87A30);
    c.number = fixedStyle(0xFFF06B76);
    addLetters(c.letters, "G", 0xFFFA9E68, 0xFFFA9E68);
    return c;
}

GCodeHighlighter::GCodeHighlighter(bool dark)
    : colors_(dark ? GCodeColors::dark() : GCodeColors::light())
    , logicalWords_{QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("XOR"), QStringLiteral("MOD")}
{
}

bool GCodeHighlighter::needCustomParsing(const QString& line) const
{
    return line.contains(u'[');
}

// The rules overlap, so their order is part of the table: `(\w)` with the invalid style comes
// first, and the specific rules that match the same characters follow it. The style lists follow
// the capture groups: for "GOTO 10", group 1 is the keyword and group 2 the target.
RuleTable GCodeHighlighter::_buildRules() const
{
    const auto& re = ownPatterns();
    const GCodeColors& c = colors_;
    return {
        {re[0], _style(c.invalid), {}, rules::isWordCharacter},
        {re[1], rules::constant({c.operator_, c.number}), {}},
        {re[2], _style(c.number), {}},
        {re[3], _style(c.operator_), {}},
        _addressWord(c.invalid),
        {re[4], _letterStyle(c.invalid), {}},
        _shared(SharedRule::start),
        {re[5], _style(c.gCode), {}},
        _shared(SharedRule::blockNumber),
        {re[6], _style(c.programNumber), {}},
        _shared(SharedRule::gCode),
        _shared(SharedRule::mCode),
        _shared(SharedRule::percent),
        {re[7], rules::constant({c.keyword, c.gotoTarget}), {}},
        {re[8], _style(c.variable), {}},
        {re[9], _style(c.function), {}},
        {re[10], _style(c.keyword), {}},
        {re[11], _style(c.keyword), {}},
        {re[12], _style(c.keyword), {}},
        {re[13], _style(c.comment), {}},
        _shared(SharedRule::quoteComment),
    };
}

// Holds the positions of open brackets on a stack, so each "]" closes the nearest "[". A "]" with
// nothing open, and any "[" left at the end of the loop, is marked invalid. Positions are
// inclusive at both ends, which is why a single bracket is {i, i}.
QList<HighlighterLineDecoration> GCodeHighlighter::customParsing(const QString& line) const
{
    QList<HighlighterLineDecoration> result;
    std::vector<int> open;
    bool inComment = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (ch == u'\'') {
            // A quote comment runs to the line end; brackets still open are
            // not reported.
            return result;
        }
        if (ch == u'(') {
            inComment = true;
        }
        // Brackets inside a round comment are plain text. Comments do not nest: in "((a)[" the
        // first ")" ends the comment and the "[" counts.
        if (inComment && ch != u')') {
            continue;
        }
        if (ch == u')') {
            inComment = false;
        } else if (ch == u'[') {
            open.push_back(i);
        } else if (ch == u']') {
            if (open.empty()) {
                result.append({i, i, colors_.invalid});
            } else {
                const int p = open.back();
                open.pop_back();
                result.append({p, p, colors_.bracket});
                result.append({i, i, colors_.bracket});
                // The slice begins at the "[" itself, so adding p turns its offsets into line
                // positions. Nested content is parsed again for each enclosing pair: in
                // "[1+[2*3]]" the tokens at 4 to 6 are reported first for the inner pair and
                // again, with the same styles, for the outer one.
                result.append(parseInnerContent(QStringView(line).sliced(p, i - p), p));
            }
        }
    }
    for (const int p : open) {
        result.append({p, p, colors_.invalid});
    }
    return result;
}

// offset is the position of text within the line. For "[#1+SIN" at offset 4 it reports "#1" at 5
// to 6, "+" at 7 and "SIN" at 8 to 10. A word in none of the lists gets no decoration.
QList<HighlighterLineDecoration> GCodeHighlighter::parseInnerContent(QStringView text, int offset) const
{
    QList<HighlighterLineDecoration> result;
    // The replacement keeps the length, so positions found in subject hold for text as well.
    const QString subject = ecma::matchSubject(text.toString());
    auto it = innerTokenRegex().globalMatch(subject, 0, QRegularExpression::NormalMatch, ecma::kMatchOptions);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString token = m.captured(0);
        const HighlightData* style = nullptr;
        if (token.startsWith(u'#')) {
            style = &colors_.variable;
        } else if (innerNumberRegex().match(token, 0, QRegularExpression::NormalMatch, ecma::kMatchOptions).hasMatch()) {
            style = &colors_.number;
        } else if (token == u"+" || token == u"-" || token == u"*" || token == u"/") {
            style = &colors_.operator_;
        } else if (comparisonWords().contains(token) || logicalWords_.contains(token)) {
            style = &colors_.operator_;
        } else if (functionNames().contains(token)) {
            style = &colors_.function;
        }
        if (style) {
            const int first = offset + static_cast<int>(m.capturedStart(0));
            // capturedEnd() is one past the token, while decorations name their last character.
            result.append({first, offset + static_cast<int>(m.capturedEnd(0)) - 1, *style});
        }
    }
    return result;
}

} // namespace code_editor
