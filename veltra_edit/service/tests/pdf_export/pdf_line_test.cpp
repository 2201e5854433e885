/*
 * Checks how one line of text is cut into styled spans. The highlighter's rules and the line's
 * decorations first become a list of records, each with a column range and a style, and these are
 * then folded over the characters in order, so a later record can override an earlier one. Most
 * cases use a small rule table written in the test; the last one uses the real G-code highlighter.
 */
#include "veltra_edit/service/pdf_export/pdf_line.h"

#include "code_editor/highlight/ecma_regex.h"
#include "code_editor/highlight/gcode_highlighter.h"

#include <gtest/gtest.h>

using namespace veltra_edit;
using code_editor::Argb;
using code_editor::FontStyle;
using code_editor::HighlightData;
using code_editor::LineDecoration;

namespace {

// The highest byte is the alpha value: 0xFF is opaque, 0x00 transparent.
constexpr Argb red = 0xFFFF0000, blue = 0xFF0000FF, yellow = 0xFFFFFF00, green = 0xFF00FF00;
constexpr Argb black = 0xFF000000;

// A highlighter over a table given by the test.
class TableHighlighter : public code_editor::Highlighter {
public:
    explicit TableHighlighter(code_editor::RuleTable table) : _table(std::move(table)) {}
    const code_editor::RuleTable &regexType() const override { return _table; }

private:
    code_editor::RuleTable _table;
};

// Builds a rule that gives the same list of styles for each match, whatever text was matched.
code_editor::HighlightRule rule(const char *pattern, code_editor::StyleList styles) {
    return {code_editor::ecma::compile(QString::fromUtf8(pattern), false),
            code_editor::rules::constant(std::move(styles)), {}};
}

// Called with the text alone it gives the look of an uncoloured character: black, no background,
// neither bold nor italic.
PdfSpan span(const char *text, Argb fg = black, std::optional<Argb> bg = std::nullopt, bool bold = false,
             bool italic = false) {
    return {QString::fromUtf8(text), {fg, bg, bold, italic}};
}

TEST(PdfLine, WithoutRulesTheLineIsOneUncolouredSpanEvenWithDecorations) {
    const code_editor::Highlighter none;
    // This mark would colour columns 0 to 2, but without rules it has no effect: the result is one
    // plain span, and no blank is appended to it.
    const QList<LineDecoration> marks{{code_editor::LineDecorationType::background, yellow, 0, 2}};
    EXPECT_EQ(parsePdfLine(none, QStringLiteral("G01 X1"), marks), QList<PdfSpan>{span("G01 X1")});
    EXPECT_EQ(parsePdfLine(none, QString(), {}), QList<PdfSpan>{span("")});
}

TEST(PdfLine, RulesAndDecorationsFoldInOrder) {
    // A style that sets the foreground only, with normal weight and slant and no background.
    const auto fg = [](Argb c) { return HighlightData{c, std::nullopt, 400, FontStyle::normal, false}; };
    struct Case {
        const char *name;
        code_editor::RuleTable table;
        // Both column numbers are included and count from 0, and the column after the text is the
        // appended blank. In "abc" a range of 1 to 3 covers "b", "c" and that blank.
        QList<LineDecoration> decorations;
        const char *text;
        QList<PdfSpan> spans;
    };
    // In the first case rule one makes "X12" red and rule two then makes each digit blue, which
    // leaves "X" red and "12" blue; neighbours of equal style join into one span. In the case of
    // the empty match, \d* takes "12" and then matches nothing at column 2, which ends the rule,
    // so "34" stays black.
    const Case cases[] = {
        {"a later rule's foreground wins; the blank is appended uncoloured",
         {rule("X\\d+", {fg(red)}), rule("\\d", {fg(blue)})},
         {},
         "X12 Y",
         {span("X", red), span("12", blue), span(" Y ")}},
        {"a later rule without background removes an earlier background",
         {rule("AB", {HighlightData{red, yellow, 400, FontStyle::normal, false}}), rule("B", {fg(blue)})},
         {},
         "AB",
         {span("A", red, yellow), span("B", blue), span(" ")}},
        {"bold and italic follow each record exactly",
         {rule("ABC", {HighlightData{red, std::nullopt, 700, FontStyle::italic, false}}),
          rule("C", {HighlightData{std::nullopt, std::nullopt, std::nullopt, std::nullopt, false}})},
         {},
         "ABC",
         {span("AB", red, std::nullopt, true, true), span("C", red), span(" ")}},
        {"all groups take the match's first style",
         {rule("(G)(\\d+)", {fg(red), fg(blue)})},
         {},
         "G01",
         {span("G01", red), span(" ")}},
        {"a rule giving no style colours black on transparent",
         {rule("A", {fg(red)}), rule("A", {std::nullopt, fg(blue)}), rule("B", {})},
         {},
         "AB",
         {span("AB ")}},
        {"an empty match ends the rule's matches",
         {rule("\\d*", {fg(red)})},
         {},
         "12ab34",
         {span("12", red), span("ab34 ")}},
        {"an expression matching empty at the start colours nothing",
         {rule("x*", {fg(red)})},
         {},
         "ax",
         {span("ax ")}},
        {"decorations are inclusive, reset weight and slant, keep the foreground and may cover the blank",
         {rule("\\w+", {HighlightData{green, std::nullopt, 700, FontStyle::italic, false}})},
         {{code_editor::LineDecorationType::background, yellow, 1, 3}},
         "abc",
         {span("a", green, std::nullopt, true, true), span("bc", green, yellow), span(" ", black, yellow)}},
        {"a transparent decoration leaves no background",
         {rule("a", {HighlightData{red, yellow, 400, FontStyle::normal, false}})},
         {{code_editor::LineDecorationType::background, 0x00FFFFFF, 0, 0}},
         "a",
         {span("a", red), span(" ")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own highlighter, so no rule carries over to the next.
        const TableHighlighter h(c.table);
        EXPECT_EQ(parsePdfLine(h, QString::fromUtf8(c.text), c.decorations), c.spans);
    }
}

// The records themselves, for the decoration columns and the order.
TEST(PdfLine, RecordsComeRuleByRuleThenDecorations) {
    // The first rule matches but gives no style. It still yields a record for each match, and that
    // record resets the character to plain.
    const TableHighlighter h({rule("a", {std::nullopt}), rule("b+", {HighlightData::intForeground(red)})});
    const auto records = pdfLineDecorations(h, QStringLiteral("abba a"),
                                            {{code_editor::LineDecorationType::background, yellow, 2, 6}});
    // Plain is written out as black on a fully transparent background, not as missing colours, so
    // it overrides what earlier records set.
    const HighlightData plain{black, Argb{0}, 400, FontStyle::normal, false};
    // "abba a" has "a" at columns 0, 3 and 5 and "bb" at 1 to 2. The records keep the order of the
    // rules, not of the columns, and the decoration comes last. Its end, 6, is one past the text
    // and so means the appended blank.
    const std::vector<_LineDecoration> expected{
        {0, 0, plain},
        {3, 3, plain},
        {5, 5, plain},
        {1, 2, HighlightData::intForeground(red)},
        {2, 6, HighlightData{std::nullopt, yellow, 400, FontStyle::normal, false}},
    };
    EXPECT_EQ(records, expected);
}

// The real G-code table in its light colours: the text survives whole and
// the words are coloured; comments keep their own colour.
TEST(PdfLine, GCodeLineIsColouredAndKeepsItsText) {
    const code_editor::GCodeHighlighter gcode(false);
    const QString text = QStringLiteral("N10 G01 X12.5 (cut)");
    const QList<PdfSpan> spans = parsePdfLine(gcode, text, {});
    QString joined;
    bool coloured = false;
    for (const PdfSpan &s : spans) {
        joined += s.text;
        coloured = coloured || s.style.foreground != black;
    }
    // The spans must add up to the input plus one blank, so no character is lost or doubled by the
    // colouring.
    EXPECT_EQ(joined, text + u' ');
    EXPECT_TRUE(coloured);
    EXPECT_GT(spans.size(), 3);
}

}  // namespace
