/*
 * Supplies the Siemens colours and the ordered rule table that combines the dialect's own patterns
 * with shared ones. Rules are painted in list order, so a later match covers the colour of an
 * earlier one, and the position of a rule in the table matters as much as its pattern.
 */
#include "code_editor/highlight/siemens_highlighter.h"

#include <vector>

namespace code_editor {

namespace {

// The dialect's own expressions, compiled once per process and shared by
// every Siemens highlighter; _buildRules places them among the shared rules.
const std::vector<QRegularExpression>& ownPatterns()
{
    // _buildRules picks these by index, so inserting or moving one means renumbering there. The
    // bracket patterns are greedy: in X=(1)+(2) one match spans columns 2 to 8, but applyRule
    // searches for each group's text from the start of the match, so columns 2 and 4 are painted.
    static const std::vector<QRegularExpression> patterns = compileTablePatterns({
        QStringLiteral(R"((.*))"),
        QStringLiteral(R"((\().*(\)))"),
        QStringLiteral(R"((\[).*(\]))"),
        QStringLiteral(R"((,))"),
        QStringLiteral(R"(((CYCLE)[\d]*))"),
        QStringLiteral(R"(((DEGAGE|GOTO[B,C,F,S]?)[\d]*))"),
        QStringLiteral(R"("(?:[^"\\]|\\.)*")"),
        QStringLiteral(R"((;.*))"),
    });
    return patterns;
}

} // namespace

SiemensColors SiemensColors::light()
{
    SiemensColors c;
    // Fills the base part first, so that it cannot overwrite an entry set below.
    static_cast<AddressColors&>(c) = AddressColors::light();
    c.cycle = fixedStyle(0xFF252423);
    c.punctuation = fixedStyle(0xFF268CDA);
    c.text = fixedStyle(0xFF0078D4);
    c.string = fixedStyle(0xFF60ABE4);
    return c;
}

SiemensColors SiemensColors::dark()
{
    SiemensColors c;
    static_cast<AddressColors&>(c) = AddressColors::dark();
    c.cycle = fixedStyle(0x96FFFFFF);
    c.punctuation = fixedStyle(0xFF60ABE4);
    c.text = fixedStyle(0xFF268CDA);
    c.string = fixedStyle(0xFFF06B76);
    return c;
}

SiemensHighlighter::SiemensHighlighter(bool dark)
    : colors_(dark ? SiemensColors::dark() : SiemensColors::light())
{
}

// Letters without an entry (G, N, O, every lower-case letter) are text.
RuleTable SiemensHighlighter::_buildRules() const
{
    const auto& re = ownPatterns();
    const SiemensColors& c = colors_;
    // The whole line is painted as text first and the narrower rules go over it. Strings follow
    // the codes so that a G1 inside quotes takes the string colour, and the semicolon comment
    // comes last to cover everything after it.
    return {
        {re[0], _style(c.text), {}},
        _addressWord(c.text),
        {re[1], rules::constant({c.punctuation, c.punctuation}), {}},
        {re[2], rules::constant({c.punctuation, c.punctuation}), {}},
        {re[3], _style(c.punctuation), {}},
        {re[4], _style(c.cycle), {}},
        {re[5], _style(c.text), {}},
        _shared(SharedRule::start),
        _shared(SharedRule::blockNumber),
        _shared(SharedRule::gCode),
        _shared(SharedRule::mCode),
        _shared(SharedRule::percent),
        {re[6], _style(c.string), {}},
        _shared(SharedRule::quoteComment),
        {re[7], _style(c.comment), {}},
    };
}

} // namespace code_editor
