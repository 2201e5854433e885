/*
 * Supplies what word-address highlighters have in common: compiled expressions, a light and a dark
 * palette, and helpers that pair an expression with its styles. A derived _buildRules() assembles
 * its table from _shared(), _addressWord() and its own rules, and regexType() runs it once and
 * keeps the result. The expressions are shared by the whole process, while the styles come from
 * the palette that _colors() returns.
 */
#include "code_editor/highlight/address_highlighter.h"

#include "code_editor/highlight/ecma_regex.h"

#include <QHash>

#include <memory>

namespace code_editor {

// Keeps the order of the list, because callers pick expressions by index. The expressions are all
// case-insensitive.
std::vector<QRegularExpression> compileTablePatterns(std::initializer_list<QString> patterns)
{
    std::vector<QRegularExpression> compiled;
    compiled.reserve(patterns.size());
    for (const QString& pattern : patterns) {
        compiled.push_back(ecma::compile(pattern, true));
    }
    return compiled;
}

namespace {

// The expressions of the shared rules, in SharedRule order, then the
// address word's, shared by every word-address highlighter.
const std::vector<QRegularExpression>& sharedPatterns()
{
    static const std::vector<QRegularExpression> patterns = compileTablePatterns({
        QStringLiteral(R"((START)\b)"),
        QStringLiteral(R"(^(N[\d]+))"),
        QStringLiteral(R"((G[\d]{1,6}(?:[.][0-9]{1,3})?))"),
        // `(?<!(G65).*)(M[\d]{1,6})`: an M code not preceded by G65 on the
        // line. The unbounded look-behind is a guard (see _shared); the
        // never-matching group keeps the group numbering of the original,
        // whose group 1 never takes part in a match.
        QStringLiteral(R"((?:(G65)(*FAIL))?(M[\d]{1,6}))"),
        QStringLiteral(R"(^(%{1,2}))"),
        QStringLiteral(R"(('.*))"),
        QStringLiteral(R"(([A-Z])([+-]?(?:[0-9]+(?:[.][0-9]*)?|[.][0-9]+)|(?:#[\d]+)))"),
    });
    return patterns;
}

// Follows the six shared rules at 0 to 5 in sharedPatterns(); it has to move if an expression is
// inserted before the address word.
constexpr size_t kAddressWordPattern = 6;

// Address letter -> styles, shared by the style function that uses them.
struct LetterLists {
    // Holds one list per address letter, with a style for each capture group that is to be
    // coloured.
    QHash<QChar, StyleList> styles;
    StyleList unknown;
};

StyleFunction letterLookup(std::shared_ptr<const LetterLists> lists)
{
    // The result is a reference into lists, so the lambda shares ownership of them; the reference
    // holds as long as the style function does.
    return [lists = std::move(lists)](const QRegularExpressionMatch& m) -> const StyleList& {
        const QStringView letter = m.capturedView(1);
        // front() needs a non-empty view, so an empty group looks up the null character instead.
        const auto it = lists->styles.constFind(letter.isEmpty() ? QChar() : letter.front());
        return it == lists->styles.cend() ? lists->unknown : *it;
    };
}

} // namespace

// G, N and O are not in the letter lists. An address word with one of them takes the
// unknown-letter style unless a derived palette adds it, as GCodeColors does for G.
AddressColors AddressColors::light()
{
    AddressColors c;
    c.headerLine = HighlightData{0xFF484644, std::nullopt, 400, FontStyle::italic, false};
    c.blockNumber = fixedStyle(0xFF8A8886);
    c.comment = fixedStyle(0xFF009688);
    c.quoteComment = fixedStyle(0xFF00B294);
    c.gCode = fixedStyle(0xFFF7630C);
    c.mCode = fixedStyle(0xFF107C10);
    addLetters(c.letters, "ABCXYZ", 0xFF0066B4, 0xFF268CDA);
    addLetters(c.letters, "DEQUVW", 0xFFFF6699, 0xFFFF6699);
    addLetters(c.letters, "FHRS", 0xFFF4AB00, 0xFFF4B10C);
    addLetters(c.letters, "IJKLM", 0xFFFF9999, 0xFFFF9999);
    addLetters(c.letters, "P", 0xFF252423, 0xFF252423);
    addLetters(c.letters, "T", 0xFFB700C5, 0xFFD500E4);
    return c;
}

AddressColors AddressColors::dark()
{
    AddressColors c;
    c.headerLine = HighlightData{0xC8FFFFFF, std::nullopt, 400, FontStyle::italic, false};
    c.blockNumber = fixedStyle(0x64FFFFFF);
    c.comment = fixedStyle(0xFF009688);
    c.quoteComment = fixedStyle(0xFF60CFBC);
    c.gCode = fixedStyle(0xFFFA9E68);
    c.mCode = fixedStyle(0xFF278927);
    addLetters(c.letters, "ABCXYZ", 0xFF268CDA, 0xFF4CA0E0);
    addLetters(c.letters, "DEQUVW", 0xFFFF6699, 0xFFFF6699);
    addLetters(c.letters, "FHRS", 0xFFFBC02D, 0xFFFBC02D);
    addLetters(c.letters, "IJKLM", 0xFFFF9999, 0xFFFF9999);
    addLetters(c.letters, "P", 0x96FFFFFF, 0x96FFFFFF);
    addLetters(c.letters, "T", 0xFFB700C5, 0xFFD500E4);
    return c;
}

const RuleTable& AddressHighlighter::regexType() const
{
    // Built on first use, since _buildRules() is supplied by the derived class and a virtual call
    // from this class's constructor would not reach it.
    if (!_regex) {
        _regex = _buildRules();
    }
    return *_regex;
}

std::optional<HighlightData> AddressHighlighter::headerHighlight() const
{
    return _colors().headerLine;
}

HighlightRule AddressHighlighter::_shared(SharedRule rule) const
{
    const AddressColors& c = _colors();
    // The enumerator's value is the index, so SharedRule and the pattern list must keep the same
    // order.
    const QRegularExpression& re = sharedPatterns()[static_cast<size_t>(rule)];
    switch (rule) {
    case SharedRule::start: return {re, _style(c.gCode), {}};
    case SharedRule::blockNumber: return {re, _style(c.blockNumber), {}};
    case SharedRule::gCode: return {re, _style(c.gCode), {}};
    case SharedRule::mCode:
        // The M code is capture group 2, as group 1 never takes part in a match; hence the empty
        // first style.
        return {re, rules::constant({std::nullopt, c.mCode}), rules::notAfterWord(QStringLiteral("G65"))};
    case SharedRule::percent: return {re, _style(c.gCode), {}};
    case SharedRule::quoteComment: return {re, _style(c.quoteComment), {}};
    }
    return {re, _style(c.gCode), {}};
}

// Styles the letter as group 1 and its value as group 2. "X-1.5" splits into X and -1.5, and
// "X#100" into X and #100.
HighlightRule AddressHighlighter::_addressWord(const HighlightData& unknownLetter) const
{
    auto lists = std::make_shared<LetterLists>();
    const LetterStyles& letters = _colors().letters;
    for (auto it = letters.cbegin(); it != letters.cend(); ++it) {
        lists->styles.insert(it.key(), {it->first, it->second});
    }
    lists->unknown = {unknownLetter, unknownLetter};
    return {sharedPatterns()[kAddressWordPattern], letterLookup(std::move(lists)), {}};
}

// Like _addressWord(), but with a style for group 1 only, so a second group such as the bracket in
// "X[" gets none from this rule.
StyleFunction AddressHighlighter::_letterStyle(const HighlightData& unknownLetter) const
{
    auto lists = std::make_shared<LetterLists>();
    const LetterStyles& letters = _colors().letters;
    for (auto it = letters.cbegin(); it != letters.cend(); ++it) {
        lists->styles.insert(it.key(), {it->first});
    }
    lists->unknown = {unknownLetter};
    return letterLookup(std::move(lists));
}

// A one-element list styles the first capture group and leaves later ones alone.
StyleFunction AddressHighlighter::_style(const HighlightData& data)
{
    return rules::constant({data});
}

} // namespace code_editor
