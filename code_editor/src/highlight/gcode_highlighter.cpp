#include "code_editor/highlight/gcode_highlighter.h"

#include "code_editor/highlight/ecma_regex.h"

#include <QStringList>

#include <array>
#include <vector>

namespace code_editor {

namespace {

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

constexpr int kRuleCount = 21;

// The expressions of the rule table, compiled once per process (C++ statics
// are initialised thread-safely) and shared by every G-code highlighter.
const std::array<QRegularExpression, kRuleCount>& compiledRules()
{
    static const std::array<QRegularExpression, kRuleCount> rules = [] {
        const auto r = [](const QString& pattern) { return ecma::compile(pattern, true); };
        return std::array<QRegularExpression, kRuleCount>{
            r(QStringLiteral(R"((\w))")),
            r(QStringLiteral(R"((=)\s*(\d+))")),
            r(QStringLiteral(R"((?:[+-\/*])\s*(\d+|\w+))")),
            r(QStringLiteral(R"(([+-\/*=]))")),
            r(QStringLiteral(R"(([A-Z])([+-]?(?:[0-9]+(?:[.][0-9]*)?|[.][0-9]+)|(?:#[\d]+)))")),
            r(QStringLiteral(R"(([A-Z])(:?\[))")),
            r(QStringLiteral(R"((START)\b)")),
            r(QStringLiteral(R"((![\d]+L[\d]+))")),
            r(QStringLiteral(R"(^(N[\d]+))")),
            r(QStringLiteral(R"(^([O|:][\d]+))")),
            r(QStringLiteral(R"((G[\d]{1,6}(?:[.][0-9]{1,3})?))")),
            // `(?<!(G65).*)(M[\d]{1,6})`: an M code not preceded by G65 on the
            // line. The unbounded look-behind is a guard (see regexType); the
            // never-matching group keeps the group numbering of the original,
            // whose group 1 never takes part in a match.
            r(QStringLiteral(R"((?:(G65)(*FAIL))?(M[\d]{1,6}))")),
            r(QStringLiteral(R"(^(%{1,2}))")),
            r(QStringLiteral(R"((GOTO)[\s]*(#?[\d]+))")),
            r(QStringLiteral(R"((#[\d]+))")),
            r(u'(' + functionNames().join(u'|') + QStringLiteral(R"()\[)")),
            r(QStringLiteral(R"((IF|WHILE)[\s]*\[)")),
            r(QStringLiteral(R"(\][\s]*(DO[\d]+|THEN))")),
            r(QStringLiteral(R"((END[\d]+))")),
            r(QStringLiteral(R"((\(.*\)))")),
            r(QStringLiteral(R"(('.*))")),
        };
    }();
    return rules;
}

// Case-sensitive: lower-case words inside brackets are not tokens.
const QRegularExpression& innerTokenRegex()
{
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
    c.invalid = fixedStyle(0xFFEC404F, 0x1EE81123, true, true);
    c.headerLine = HighlightData{0xFF484644, std::nullopt, 400, FontStyle::italic, false};
    c.programNumber = fixedStyle(0xFF252423);
    c.blockNumber = fixedStyle(0xFF8A8886);
    c.gotoTarget = fixedStyle(0xFF8A8886, 0x00000000, false, false, true);
    c.comment = fixedStyle(0xFF009688);
    c.quoteComment = fixedStyle(0xFF00B294);
    c.gCode = fixedStyle(0xFFF7630C);
    c.mCode = fixedStyle(0xFF107C10);
    c.keyword = fixedStyle(0xFF0078D4);
    c.bracket = fixedStyle(0xFF268CDA);
    c.function = fixedStyle(0xFF0078D4);
    c.variable = fixedStyle(0xFF60ABE4);
    c.operator_ = fixedStyle(0xFF60ABE4);
    c.number = fixedStyle(0xFF60ABE4);
    addLetters(c.letters, "G", 0xFFF7630C, 0xFFF7630C);
    addLetters(c.letters, "ABCXYZ", 0xFF0066B4, 0xFF268CDA);
    addLetters(c.letters, "DEQUVW", 0xFFFF6699, 0xFFFF6699);
    addLetters(c.letters, "FHRS", 0xFFF4AB00, 0xFFF4B10C);
    addLetters(c.letters, "IJKLM", 0xFFFF9999, 0xFFFF9999);
    addLetters(c.letters, "P", 0xFF252423, 0xFF252423);
    addLetters(c.letters, "T", 0xFFB700C5, 0xFFD500E4);
    return c;
}

GCodeColors GCodeColors::dark()
{
    GCodeColors c;
    c.invalid = fixedStyle(0xFFEC404F, 0x64E81123, true, true);
    c.headerLine = HighlightData{0xC8FFFFFF, std::nullopt, 400, FontStyle::italic, false};
    c.programNumber = fixedStyle(0x96FFFFFF);
    c.blockNumber = fixedStyle(0x64FFFFFF);
    c.gotoTarget = fixedStyle(0x64FFFFFF, 0x00000000, false, true, false);
    c.comment = fixedStyle(0xFF009688);
    c.quoteComment = fixedStyle(0xFF60CFBC);
    c.gCode = fixedStyle(0xFFFA9E68);
    c.mCode = fixedStyle(0xFF278927);
    c.keyword = fixedStyle(0xFFEC404F);
    c.bracket = fixedStyle(0xFF60ABE4);
    c.function = fixedStyle(0xFF268CDA);
    c.variable = fixedStyle(0xFFF7630C, 0x00000000, false, true);
    c.operator_ = fixedStyle(0xFFF87A30);
    c.number = fixedStyle(0xFFF06B76);
    addLetters(c.letters, "G", 0xFFFA9E68, 0xFFFA9E68);
    addLetters(c.letters, "ABCXYZ", 0xFF268CDA, 0xFF4CA0E0);
    addLetters(c.letters, "DEQUVW", 0xFFFF6699, 0xFFFF6699);
    addLetters(c.letters, "FHRS", 0xFFFBC02D, 0xFFFBC02D);
    addLetters(c.letters, "IJKLM", 0xFFFF9999, 0xFFFF9999);
    addLetters(c.letters, "P", 0x96FFFFFF, 0x96FFFFFF);
    addLetters(c.letters, "T", 0xFFB700C5, 0xFFD500E4);
    return c;
}

GCodeHighlighter::GCodeHighlighter(bool dark)
    : colors_(dark ? GCodeColors::dark() : GCodeColors::light())
    , logicalWords_{QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("XOR"), QStringLiteral("MOD")}
{
}

std::optional<HighlightData> GCodeHighlighter::headerHighlight() const
{
    return colors_.headerLine;
}

bool GCodeHighlighter::needCustomParsing(const QString& line) const
{
    return line.contains(u'[');
}

const RuleTable& GCodeHighlighter::regexType() const
{
    if (_regex) {
        return *_regex;
    }
    const auto& re = compiledRules();
    const GCodeColors& c = colors_;
    const auto one = [](const HighlightData& d) { return rules::constant({d}); };

    // Address-letter styles, looked up with the matched letter unchanged, so
    // lower-case letters fall back to `invalid`.
    struct LetterLists {
        QHash<QChar, StyleList> word;   // letter, value
        QHash<QChar, StyleList> letter; // letter only
        StyleList invalidWord;
        StyleList invalidLetter;
    };
    auto lists = std::make_shared<LetterLists>();
    for (auto it = c.letters.cbegin(); it != c.letters.cend(); ++it) {
        lists->word.insert(it.key(), {it->first, it->second});
        lists->letter.insert(it.key(), {it->first});
    }
    lists->invalidWord = {c.invalid, c.invalid};
    lists->invalidLetter = {c.invalid};
    const StyleFunction wordStyle = [lists](const QRegularExpressionMatch& m) -> const StyleList& {
        const QStringView letter = m.capturedView(1);
        const auto it = lists->word.constFind(letter.isEmpty() ? QChar() : letter.front());
        return it == lists->word.cend() ? lists->invalidWord : *it;
    };
    const StyleFunction letterStyle = [lists](const QRegularExpressionMatch& m) -> const StyleList& {
        const QStringView letter = m.capturedView(1);
        const auto it = lists->letter.constFind(letter.isEmpty() ? QChar() : letter.front());
        return it == lists->letter.cend() ? lists->invalidLetter : *it;
    };

    RuleTable t;
    t.reserve(kRuleCount);
    t.push_back({re[0], one(c.invalid), {}, rules::isWordCharacter});
    t.push_back({re[1], rules::constant({c.operator_, c.number}), {}});
    t.push_back({re[2], one(c.number), {}});
    t.push_back({re[3], one(c.operator_), {}});
    t.push_back({re[4], wordStyle, {}});
    t.push_back({re[5], letterStyle, {}});
    t.push_back({re[6], one(c.gCode), {}});
    t.push_back({re[7], one(c.gCode), {}});
    t.push_back({re[8], one(c.blockNumber), {}});
    t.push_back({re[9], one(c.programNumber), {}});
    t.push_back({re[10], one(c.gCode), {}});
    t.push_back({re[11], rules::constant({std::nullopt, c.mCode}), rules::notAfterWord(QStringLiteral("G65"))});
    t.push_back({re[12], one(c.gCode), {}});
    t.push_back({re[13], rules::constant({c.keyword, c.gotoTarget}), {}});
    t.push_back({re[14], one(c.variable), {}});
    t.push_back({re[15], one(c.function), {}});
    t.push_back({re[16], one(c.keyword), {}});
    t.push_back({re[17], one(c.keyword), {}});
    t.push_back({re[18], one(c.keyword), {}});
    t.push_back({re[19], one(c.comment), {}});
    t.push_back({re[20], one(c.quoteComment), {}});
    _regex = std::move(t);
    return *_regex;
}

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
                result.append(parseInnerContent(QStringView(line).sliced(p, i - p), p));
            }
        }
    }
    for (const int p : open) {
        result.append({p, p, colors_.invalid});
    }
    return result;
}

QList<HighlighterLineDecoration> GCodeHighlighter::parseInnerContent(QStringView text, int offset) const
{
    QList<HighlighterLineDecoration> result;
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
            result.append({first, offset + static_cast<int>(m.capturedEnd(0)) - 1, *style});
        }
    }
    return result;
}

} // namespace code_editor
