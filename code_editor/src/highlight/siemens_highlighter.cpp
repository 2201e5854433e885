#include "code_editor/highlight/siemens_highlighter.h"

#include "code_editor/highlight/ecma_regex.h"

#include <array>
#include <memory>

namespace code_editor {

namespace {

constexpr int kRuleCount = 15;

// Compiled once per process, shared by every Siemens highlighter.
const std::array<QRegularExpression, kRuleCount>& compiledRules()
{
    static const std::array<QRegularExpression, kRuleCount> rules = [] {
        const auto r = [](const QString& pattern) { return ecma::compile(pattern, true); };
        return std::array<QRegularExpression, kRuleCount>{
            r(QStringLiteral(R"((.*))")),
            r(QStringLiteral(R"(([A-Z])([+-]?(?:[0-9]+(?:[.][0-9]*)?|[.][0-9]+)|(?:#[\d]+)))")),
            r(QStringLiteral(R"((\().*(\)))")),
            r(QStringLiteral(R"((\[).*(\]))")),
            r(QStringLiteral(R"((,))")),
            r(QStringLiteral(R"(((CYCLE)[\d]*))")),
            r(QStringLiteral(R"(((DEGAGE|GOTO[B,C,F,S]?)[\d]*))")),
            r(QStringLiteral(R"((START)\b)")),
            r(QStringLiteral(R"(^(N[\d]+))")),
            r(QStringLiteral(R"((G[\d]{1,6}(?:[.][0-9]{1,3})?))")),
            // `(?<!(G65).*)(M[\d]{1,6})`, with the look-behind as a guard and a
            // never-matching group 1 in its place (see the G-code table).
            r(QStringLiteral(R"((?:(G65)(*FAIL))?(M[\d]{1,6}))")),
            r(QStringLiteral(R"(^(%{1,2}))")),
            r(QStringLiteral(R"("(?:[^"\\]|\\.)*")")),
            r(QStringLiteral(R"(('.*))")),
            r(QStringLiteral(R"((;.*))")),
        };
    }();
    return rules;
}

} // namespace

SiemensColors SiemensColors::light()
{
    SiemensColors c;
    c.headerLine = HighlightData{0xFF484644, std::nullopt, 400, FontStyle::italic, false};
    c.cycle = fixedStyle(0xFF252423);
    c.blockNumber = fixedStyle(0xFF8A8886);
    c.comment = fixedStyle(0xFF009688);
    c.quoteComment = fixedStyle(0xFF00B294);
    c.gCode = fixedStyle(0xFFF7630C);
    c.mCode = fixedStyle(0xFF107C10);
    c.punctuation = fixedStyle(0xFF268CDA);
    c.text = fixedStyle(0xFF0078D4);
    c.string = fixedStyle(0xFF60ABE4);
    addLetters(c.letters, "ABCXYZ", 0xFF0066B4, 0xFF268CDA);
    addLetters(c.letters, "DEQUVW", 0xFFFF6699, 0xFFFF6699);
    addLetters(c.letters, "FHRS", 0xFFF4AB00, 0xFFF4B10C);
    addLetters(c.letters, "IJKLM", 0xFFFF9999, 0xFFFF9999);
    addLetters(c.letters, "P", 0xFF252423, 0xFF252423);
    addLetters(c.letters, "T", 0xFFB700C5, 0xFFD500E4);
    return c;
}

SiemensColors SiemensColors::dark()
{
    SiemensColors c;
    c.headerLine = HighlightData{0xC8FFFFFF, std::nullopt, 400, FontStyle::italic, false};
    c.cycle = fixedStyle(0x96FFFFFF);
    c.blockNumber = fixedStyle(0x64FFFFFF);
    c.comment = fixedStyle(0xFF009688);
    c.quoteComment = fixedStyle(0xFF60CFBC);
    c.gCode = fixedStyle(0xFFFA9E68);
    c.mCode = fixedStyle(0xFF278927);
    c.punctuation = fixedStyle(0xFF60ABE4);
    c.text = fixedStyle(0xFF268CDA);
    c.string = fixedStyle(0xFFF06B76);
    addLetters(c.letters, "ABCXYZ", 0xFF268CDA, 0xFF4CA0E0);
    addLetters(c.letters, "DEQUVW", 0xFFFF6699, 0xFFFF6699);
    addLetters(c.letters, "FHRS", 0xFFFBC02D, 0xFFFBC02D);
    addLetters(c.letters, "IJKLM", 0xFFFF9999, 0xFFFF9999);
    addLetters(c.letters, "P", 0x96FFFFFF, 0x96FFFFFF);
    addLetters(c.letters, "T", 0xFFB700C5, 0xFFD500E4);
    return c;
}

SiemensHighlighter::SiemensHighlighter(bool dark)
    : colors_(dark ? SiemensColors::dark() : SiemensColors::light())
{
}

std::optional<HighlightData> SiemensHighlighter::headerHighlight() const
{
    return colors_.headerLine;
}

const RuleTable& SiemensHighlighter::regexType() const
{
    if (_regex) {
        return *_regex;
    }
    const auto& re = compiledRules();
    const SiemensColors& c = colors_;
    const auto one = [](const HighlightData& d) { return rules::constant({d}); };

    // Letters without an entry (G, N, O, every lower-case letter) are text.
    struct LetterLists {
        QHash<QChar, StyleList> word;
        StyleList fallback;
    };
    auto lists = std::make_shared<LetterLists>();
    for (auto it = c.letters.cbegin(); it != c.letters.cend(); ++it) {
        lists->word.insert(it.key(), {it->first, it->second});
    }
    lists->fallback = {c.text, c.text};
    const StyleFunction wordStyle = [lists](const QRegularExpressionMatch& m) -> const StyleList& {
        const QStringView letter = m.capturedView(1);
        const auto it = lists->word.constFind(letter.isEmpty() ? QChar() : letter.front());
        return it == lists->word.cend() ? lists->fallback : *it;
    };

    RuleTable t;
    t.reserve(kRuleCount);
    t.push_back({re[0], one(c.text), {}});
    t.push_back({re[1], wordStyle, {}});
    t.push_back({re[2], rules::constant({c.punctuation, c.punctuation}), {}});
    t.push_back({re[3], rules::constant({c.punctuation, c.punctuation}), {}});
    t.push_back({re[4], one(c.punctuation), {}});
    t.push_back({re[5], one(c.cycle), {}});
    t.push_back({re[6], one(c.text), {}});
    t.push_back({re[7], one(c.gCode), {}});
    t.push_back({re[8], one(c.blockNumber), {}});
    t.push_back({re[9], one(c.gCode), {}});
    t.push_back({re[10], rules::constant({std::nullopt, c.mCode}), rules::notAfterWord(QStringLiteral("G65"))});
    t.push_back({re[11], one(c.gCode), {}});
    t.push_back({re[12], one(c.string), {}});
    t.push_back({re[13], one(c.quoteComment), {}});
    t.push_back({re[14], one(c.comment), {}});
    _regex = std::move(t);
    return *_regex;
}

} // namespace code_editor
