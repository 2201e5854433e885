/*
 * Runs each dialect's highlighter over short lines and compares the style at chosen columns with
 * that highlighter's own colour table. The helper check() parses every line on its own, without
 * decorations and not as a header, confirms that the runs spell the line plus one trailing space,
 * and then tests the listed spans. Most cases pin down where rules compete: position in the line,
 * letter case, text further left, or brackets and quotes. Header lines, the dark variant and the
 * highlighter without rules are parsed directly, since they need other arguments or give other
 * runs.
 */
#include "highlight_test_support.h"

#include "code_editor/highlight/gcode_highlighter.h"
#include "code_editor/highlight/heidenhain_highlighter.h"
#include "code_editor/highlight/siemens_highlighter.h"
#include "code_editor/highlight/template_highlighter.h"
#include "code_editor/highlight/visual_basic_highlighter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace code_editor;
using namespace code_editor::test;

namespace {

// The light default, which shows through wherever no rule sets anything. The dark test must pass
// its own default to go with a dark highlighter.
const HighlightData kDefault = painterDefaultStyle(false);

// Columns first..last (inclusive) must have `style` resolved over the default.
struct Span {
    // Zero-based columns with both ends included: the G01 that opens a line is {0, 2}.
    int first;
    int last;
    HighlightData style;
};

// The spans need not cover the line. A column that no span names is not checked, so a case can
// list just what it is about.
struct LineCase {
    const char* line;
    std::vector<Span> spans;
};

void check(const Highlighter& h, const std::vector<LineCase>& cases)
{
    for (const LineCase& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        // The failures are raised inside shared helpers, so the trace is what names the source
        // line at fault.
        SCOPED_TRACE(c.line);
        const auto runs = h.parse({}, baseStyle(), kDefault, false, line);
        // The extra space makes column line.size() valid in a span: "G01 X10.5" has nine
        // characters, and its case expects the default style at column 9.
        EXPECT_EQ(joinedText(runs), line + u' ');
        for (const Span& s : c.spans) {
            expectSpan(runs, s.first, s.last, styleOf(s.style), line);
        }
    }
}

// Each letter maps to a pair, the first style for the letter itself and the second for what
// follows it: in T1 the T takes the first and the 1 the second.
HighlightData letter(const LetterStyles& map, char c) { return map.value(QChar::fromLatin1(c)).first; }
HighlightData value(const LetterStyles& map, char c) { return map.value(QChar::fromLatin1(c)).second; }

} // namespace

TEST(GCodeHighlighter, AddressWordsBlockNumbersAndCodes)
{
    const GCodeHighlighter h(false);
    const GCodeColors& c = h.colors();
    // Position decides for N words: N10 opening a line is a block number, after G01 it is invalid.
    // G and M codes take one style for the whole word, while X, T, S and F words split into letter
    // and value.
    check(h, {
        {"G01 X10.5", {{0, 2, fixedStyle(0xFFF7630C)}, {3, 3, kDefault}, {4, 4, fixedStyle(0xFF0066B4)},
                       {5, 8, fixedStyle(0xFF268CDA)}, {9, 9, kDefault}}},
        // Lower case matches the rule but not the letter map.
        {"x10", {{0, 2, c.invalid}}},
        {"N10 G01", {{0, 2, c.blockNumber}, {4, 6, c.gCode}}},
        {"G01 N10", {{4, 6, c.invalid}}},
        {"O1234", {{0, 4, c.programNumber}}},
        {"%", {{0, 0, c.gCode}}},
        {"START", {{0, 4, c.gCode}}},
        {"!12L3", {{0, 4, c.gCode}}},
        {"T1 M6 S1200 F0.2", {{0, 0, letter(c.letters, 'T')}, {1, 1, value(c.letters, 'T')},
                              {3, 4, c.mCode}, {6, 6, letter(c.letters, 'S')}, {7, 10, value(c.letters, 'S')},
                              {13, 15, value(c.letters, 'F')}}},
        {"FOO", {{0, 2, c.invalid}}},
    });
}

// A G65 further left turns a later M word from a code into a plain letter and value. In "M30 G65
// M31" the first M word stays a code because G65 comes after it, and in "G6 M5" the prefix G6 is
// not enough.
TEST(GCodeHighlighter, LookBehindKeepsMCodesAfterG65)
{
    const GCodeHighlighter h(false);
    const GCodeColors& c = h.colors();
    check(h, {
        {"G65 P9000 M30", {{10, 10, letter(c.letters, 'M')}, {11, 12, value(c.letters, 'M')}}},
        {"g65 M30", {{4, 4, letter(c.letters, 'M')}}},
        {"M30 G65 M31", {{0, 2, c.mCode}, {8, 8, letter(c.letters, 'M')}}},
        {"G6 M5", {{3, 4, c.mCode}}},
    });
}

TEST(GCodeHighlighter, MacroExpressionsAndOperators)
{
    const GCodeHighlighter h(false);
    const GCodeColors& c = h.colors();
    // The same digits take different styles by context: 10 inside the condition is a number, 20
    // after GOTO is a jump target, and the 1 of DO1 belongs to the keyword. In "#100=5.5" the
    // point is styled as an operator between two numbers, whereas in X10.5 it is part of the
    // value.
    check(h, {
        {"IF [#1 GT 10] GOTO 20", {{0, 1, c.keyword}, {3, 3, c.bracket}, {4, 5, c.variable}, {7, 8, c.operator_},
                                   {10, 11, c.number}, {12, 12, c.bracket}, {14, 17, c.keyword},
                                   {19, 20, c.gotoTarget}}},
        {"#100=5.5", {{0, 3, c.variable}, {4, 4, c.operator_}, {5, 5, c.number}, {6, 6, c.operator_},
                      {7, 7, c.number}}},
        {"WHILE [#2 LT 5] DO1", {{0, 4, c.keyword}, {16, 18, c.keyword}}},
        {"END1", {{0, 3, c.keyword}}},
        {"#1=SQRT[#2]", {{3, 6, c.function}, {7, 7, c.bracket}, {8, 9, c.variable}, {10, 10, c.bracket}}},
        {"X[#1 AND #2]", {{5, 7, c.operator_}}},
        // Lower-case words inside brackets are no tokens.
        {"X[#1 and #2]", {{5, 7, c.invalid}}},
    });
}

TEST(GCodeHighlighter, BracketPassMarksUnmatchedBrackets)
{
    const GCodeHighlighter h(false);
    const GCodeColors& c = h.colors();
    // Brackets are paired by nesting. In "[[1]+[2]]" column 0 pairs with 8, 1 with 3 and 5 with 7,
    // so none is invalid. In "X[#1]]" the bracket at 4 closes the one at 1 and nothing is left for
    // the one at 5. A bracket inside a comment keeps the comment's style, as in "(AB[C) X1".
    check(h, {
        {"X[#1]]", {{1, 1, c.bracket}, {4, 4, c.bracket}, {5, 5, c.invalid}}},
        {"X[#1", {{1, 1, c.invalid}}},
        {"(AB[C) X1", {{0, 5, c.comment}}},
        {"X[1 'note", {{0, 0, letter(c.letters, 'X')}, {4, 8, c.quoteComment}}},
        {"[[1]+[2]]", {{0, 1, c.bracket}, {2, 2, c.number}, {3, 3, c.bracket}, {4, 4, c.operator_},
                       {5, 5, c.bracket}, {6, 6, c.number}, {7, 8, c.bracket}}},
        {"(NOTE) ' rest", {{0, 5, c.comment}, {7, 12, c.quoteComment}}},
    });
}

TEST(GCodeHighlighter, HeaderLinesAndDarkVariant)
{
    const GCodeHighlighter light(false);
    const auto header = light.parse({}, baseStyle(), kDefault, true, QStringLiteral("G01 X1"));
    // A header line skips the rules and gets no trailing space, so its one run equals the line
    // exactly.
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0].text, QStringLiteral("G01 X1"));
    EXPECT_EQ(header[0].style.color, 0xFF484644u);
    EXPECT_TRUE(header[0].style.italic);

    const GCodeHighlighter dark(true);
    const auto runs = dark.parse({}, baseStyle(), painterDefaultStyle(true), false, QStringLiteral("GOTO 5"));
    // Column 5 is the 5 after GOTO, the jump target.
    const auto target = styleAt(runs, 5);
    EXPECT_EQ(target->color, 0x64FFFFFFu);
    EXPECT_TRUE(target->italic);
    EXPECT_FALSE(target->underline);
}

TEST(SiemensHighlighter, Rules)
{
    const SiemensHighlighter h(false);
    const SiemensColors& c = h.colors();
    // What no rule claims falls back to the text style here, not to invalid: x10 and an N10 after
    // G1 both do. In the MSG case the string spans columns 4 to 9, because the escaped quote at 7
    // does not end it.
    check(h, {
        {"R1=R2+3", {{0, 0, fixedStyle(0xFFF4AB00)}, {1, 1, fixedStyle(0xFFF4B10C)}, {2, 2, c.text},
                     {3, 3, fixedStyle(0xFFF4AB00)}, {4, 4, fixedStyle(0xFFF4B10C)}, {5, 6, c.text}}},
        {"G1 X10 ; feed", {{0, 1, c.gCode}, {7, 12, c.comment}}},
        {"CYCLE81(10,0,2)", {{0, 6, c.cycle}, {7, 7, c.punctuation}, {8, 9, c.text}, {10, 10, c.punctuation},
                             {11, 11, c.text}, {12, 12, c.punctuation}, {13, 13, c.text},
                             {14, 14, c.punctuation}}},
        // The closing group lands on the first ")" inside the greedy match.
        {"A(B(C)D)", {{1, 1, c.punctuation}, {5, 5, c.punctuation}, {7, 7, c.text}}},
        {"N10 G1", {{0, 2, c.blockNumber}, {4, 5, c.gCode}}},
        {"G1 N10", {{3, 5, c.text}}},
        {"x10", {{0, 2, c.text}}},
        {R"(MSG("a\"b") ' x)", {{4, 9, c.string}, {12, 14, c.quoteComment}}},
        {"G65 P9000 M30", {{10, 10, letter(c.letters, 'M')}, {11, 12, value(c.letters, 'M')}}},
        {"GOTOF LABEL1", {{0, 4, c.text}}},
    });
}

TEST(HeidenhainHighlighter, ToolsPathsAndParameters)
{
    const HeidenhainHighlighter h(false);
    const HeidenhainColors& c = h.colors();
    // Letter case does not matter here, unlike in the G-code rules: "l x+10" is styled like its
    // upper-case form. A sign belongs to its number, so X+10 splits after the X. Quotes are styled
    // with a label name but keep the default style around a string assigned to a Q parameter.
    // After a semicolon, FOO is comment text and no longer invalid.
    check(h, {
        // The group capturing L finds the L of TOOL.
        {"TOOL DEF 1 L+10 R+5", {{0, 2, c.keyword}, {3, 3, c.address}, {5, 7, c.keyword}, {9, 9, c.number},
                                 {11, 11, c.keyword}, {12, 14, c.number}, {16, 16, c.address},
                                 {17, 18, c.number}}},
        {"L X+10 Y-5 R0 FMAX", {{0, 0, c.keyword}, {2, 2, c.address}, {3, 5, c.number}, {7, 7, c.address},
                                {8, 9, c.number}, {11, 11, c.address}, {12, 12, c.number}, {14, 14, c.address},
                                {15, 17, c.option}}},
        {"l x+10", {{0, 0, c.keyword}, {2, 2, c.address}, {3, 5, c.number}}},
        {"Q1 = 5", {{0, 1, c.qParameter}, {3, 3, c.address}, {5, 5, c.number}}},
        {"Q1 = Q2", {{0, 1, c.qParameter}, {3, 3, c.address}, {5, 6, c.qParameter}}},
        {"BEGIN PGM PART1 MM", {{0, 4, c.programFrame}, {6, 8, c.option}, {10, 14, c.programName},
                                {16, 17, c.option}}},
        {"FOO", {{0, 2, c.invalid}}},
        {"12 L X+1 ; A FOO", {{0, 1, c.blockNumber}, {9, 15, c.comment}}},
        {"LBL \"ABC\"", {{4, 8, c.option}}},
        {"FN 0: Q1 = \"X\"", {{6, 7, c.qParameter}, {12, 12, c.string}, {11, 11, kDefault}, {13, 13, kDefault}}},
        {"TOOL CALL 5 Z S2000", {{0, 8, c.keyword}, {10, 10, c.number}, {12, 12, c.option}}},
        {"* - SECTION", {{0, 10, c.comment}}},
    });
}

// An address E is accepted only when CYCL DEF stands further left. The cycle number may come
// between them, extra blanks between the two words are allowed, and case is ignored.
TEST(HeidenhainHighlighter, CycleDefLookBehind)
{
    const HeidenhainHighlighter h(false);
    const HeidenhainColors& c = h.colors();
    check(h, {
        {"CYCL DEF 7.0 E+5", {{0, 7, c.keyword}, {9, 11, c.number}, {13, 13, c.address}, {14, 15, c.number}}},
        {"cycl  def 7 E+1", {{12, 12, c.address}, {13, 14, c.number}}},
        // Another E between DEF and the address: the look-behind fails.
        {"CYCL DEF 7 KE E+5", {{14, 14, c.invalid}}},
        // Not after CYCL DEF at all.
        {"L E+5", {{2, 2, c.invalid}}},
        // No white space between CYCL and DEF.
        {"CYCLDEF E+5", {{8, 8, c.invalid}}},
    });
}

TEST(VisualBasicHighlighter, KeywordsDirectivesStringsComments)
{
    // Pins the size of the keyword list, so an entry lost or added by accident shows up even if no
    // line below uses it.
    EXPECT_EQ(VisualBasicHighlighter::keywords().size(), 341);
    const VisualBasicHighlighter h(false);
    const VisualBasicColors& c = h.colors();
    // Keywords match whole words, with the underscore counting as part of a word: neither
    // Dimension nor my_Dim contains one. A directive must start at column 0, so after two blanks
    // only the If of #If is styled. An apostrophe starts a comment even inside a string: in the
    // last case the comment style takes over from column 7.
    check(h, {
        {"Dim total As Integer", {{0, 2, c.keyword}, {3, 8, kDefault}, {10, 11, c.keyword}, {13, 19, c.keyword}}},
        {"dim x", {{0, 2, c.keyword}}},
        {"Dimension = 1", {{0, 12, kDefault}}},
        {"my_Dim", {{0, 5, kDefault}}},
        {"s = Chr$(65)", {{4, 7, c.keyword}}},
        {"#If DEBUG Then", {{0, 2, c.directive}, {10, 13, c.keyword}}},
        {"  #If X", {{2, 2, kDefault}, {3, 4, c.keyword}}},
        {"#ElseIf X Then", {{0, 6, c.directive}}},
        {"#Else If X Then", {{0, 4, c.directive}, {6, 7, c.keyword}, {11, 14, c.keyword}}},
        {"#End If", {{0, 6, c.directive}}},
        {"MsgBox \"The End\"", {{0, 5, c.keyword}, {7, 15, c.string}}},
        {"x = \"it's\" + 1", {{4, 6, c.string}, {7, 13, c.comment}}},
    });
}

TEST(TemplateHighlighter, ExpressionsStatementsAndNesting)
{
    const TemplateHighlighter h(false);
    const TemplateColors& c = h.colors();
    // In the two invalid cases the span ends one column past the text, at 15 and 9, so the
    // trailing space must be marked as well. Braces that never close, or stand in the wrong order,
    // are ordinary code.
    check(h, {
        {"G0 X{{ x }} Y{{ y }}", {{0, 3, c.code}, {4, 10, c.expression}, {11, 12, c.code}, {13, 19, c.expression}}},
        {"{{ a {{ b }} }}", {{0, 15, c.invalid}}},
        {"{{{ a }}}", {{0, 9, c.invalid}}},
        {"{{ a", {{0, 3, c.code}}},
        {"}} {{", {{0, 4, c.code}}},
        {"{% if x %} {{ y }} {% endif %}", {{0, 10, c.statement}, {11, 17, c.expression}, {18, 29, c.statement}}},
        {"{# note #} x", {{0, 9, c.comment}, {10, 11, c.code}}},
        {"G1 X1 \\", {{0, 4, c.code}, {5, 6, c.expression}}},
    });
}

TEST(DefaultHighlighter, EveryLineIsOnePlainRun)
{
    // Without rules the header flag has no effect and no trailing space is added. An empty line
    // still gives one run, with empty text, so callers can count on a first element.
    const DefaultHighlighter h;
    EXPECT_TRUE(h.regexType().empty());
    for (const QString& line : {QString(), QStringLiteral("G01 X1 ; {{x}}")}) {
        const auto runs = h.parse({}, baseStyle(), kDefault, true, line);
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].text, line);
        EXPECT_EQ(runs[0].style, styleOf(kDefault));
    }
}
