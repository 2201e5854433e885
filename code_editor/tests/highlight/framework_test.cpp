/*
 * Feeds small hand-made rule tables to the highlighter's parse step and pins down how rules,
 * header style, custom ranges and decorations combine into styled runs. TableHighlighter holds
 * what a dialect would supply, and run() parses one line with it over a fixed default style. Rules
 * apply in the order they were added, so the order of add() calls in a test is part of what it
 * checks. The remaining tests cover the layer below: patterns with ECMAScript meaning compiled for
 * Qt's engine, and subjects prepared by matchSubject, which belong together.
 */
#include "highlight_test_support.h"

#include "code_editor/highlight/ecma_regex.h"
#include "code_editor/highlight/highlighter.h"

#include <gtest/gtest.h>

using namespace code_editor;
using namespace code_editor::test;

namespace {

// Black on a transparent background, weight 400, upright, not underlined. Every attribute has a
// value, so there is always something to fall back on where rules leave one unset.
constexpr HighlightData kDefault{0xFF000000, 0x00000000, 400, FontStyle::normal, false};
constexpr HighlightData kRed = HighlightData::intForeground(0xFFFF0000);
constexpr HighlightData kBlue = HighlightData::intForeground(0xFF0000FF);

// A highlighter over a table given by the test.
class TableHighlighter : public Highlighter {
public:
    TableHighlighter() = default;
    void add(const QString& ecmaPattern, StyleList styles, MatchGuardFactory guard = {})
    {
        // Patterns are compiled without regard to case, so "(X)(10)" would also match x10. Entry i
        // of the style list belongs to capture group i + 1. An empty guard accepts every match.
        table_.push_back({ecma::compile(ecmaPattern, true), rules::constant(std::move(styles)), std::move(guard)});
    }
    // While this is unset, parse treats a header line like any other.
    std::optional<HighlightData> header;
    // Ranges laid over the result of the rules, both ends included. An empty list switches custom
    // parsing off through needCustomParsing.
    QList<HighlighterLineDecoration> custom;

    const RuleTable& regexType() const override { return table_; }
    std::optional<HighlightData> headerHighlight() const override { return header; }
    bool needCustomParsing(const QString&) const override { return !custom.isEmpty(); }
    QList<HighlighterLineDecoration> customParsing(const QString&) const override { return custom; }

private:
    RuleTable table_;
};

QList<StyledRun> run(const Highlighter& h, const QString& line, const QList<LineDecoration>& decorations = {},
                     bool header = false)
{
    return h.parse(decorations, baseStyle(), kDefault, header, line);
}

// Both ends are included: 2 to 4 covers three columns.
LineDecoration background(Argb color, int start, int end)
{
    return LineDecoration{LineDecorationType::background, color, start, end};
}

} // namespace

TEST(HighlighterFramework, LaterRulesWinPerAttributeAndEarlierBackgroundsStay)
{
    TableHighlighter h;
    const HighlightData letter{0xFF111111, 0xFF00FF00, std::nullopt, std::nullopt, false};
    h.add(QStringLiteral("(X)(10)"), {letter, HighlightData::intForeground(0xFF222222)});
    // Sets a colour and nothing else. The X therefore ends up with 0xFF333333 on the green
    // background of the first rule, and neither colour of that rule survives.
    h.add(QStringLiteral("(.*)"), {HighlightData{0xFF333333, std::nullopt, std::nullopt, std::nullopt, false}});
    const QString line = QStringLiteral("A X10");
    const auto runs = run(h, line);

    TextStyle onGreen = baseStyle();
    onGreen.color = 0xFF333333;
    onGreen.backgroundColor = 0xFF00FF00;
    TextStyle plain = baseStyle();
    plain.color = 0xFF333333;
    expectSpan(runs, 0, 1, plain, line);
    expectSpan(runs, 2, 2, onGreen, line);
    // The value's rule set a transparent background of its own.
    expectSpan(runs, 3, 4, plain, line);
    // The trailing space: outside every rule, default colours.
    expectSpan(runs, 5, 5, styleOf(kDefault), line);
    EXPECT_EQ(joinedText(runs), line + u' ');
}

TEST(HighlighterFramework, DecorationsResetWeightAndStyleButKeepTheRuleColour)
{
    TableHighlighter h;
    const HighlightData boldGreen{0xFF00AA00, std::nullopt, 700, FontStyle::italic, false};
    h.add(QStringLiteral("(ABCDEFG)"), {boldGreen});
    const QString line = QStringLiteral("ABCDEFG");
    // Columns 2 to 4 cut the seven letters into AB, CDE and FG. The trailing space makes the
    // fourth run, as it lies outside the rule.
    const auto runs = run(h, line, {background(0xFFFFFF00, 2, 4)});

    ASSERT_EQ(runs.size(), 4);
    EXPECT_EQ(runs[0].text, QStringLiteral("AB"));
    EXPECT_EQ(runs[1].text, QStringLiteral("CDE"));
    EXPECT_EQ(runs[2].text, QStringLiteral("FG"));
    EXPECT_EQ(runs[3].text, QStringLiteral(" "));
    for (const int i : {0, 2}) {
        EXPECT_EQ(runs[i].style.fontWeight, 700);
        EXPECT_TRUE(runs[i].style.italic);
        EXPECT_EQ(runs[i].style.color, 0xFF00AA00u);
    }
    // The decorated part falls back to the default weight and upright style, yet keeps the rule's
    // green, so marking text does not lose its syntax colour.
    EXPECT_EQ(runs[1].style.fontWeight, 400);
    EXPECT_FALSE(runs[1].style.italic);
    EXPECT_EQ(runs[1].style.color, 0xFF00AA00u);
    EXPECT_EQ(runs[1].style.backgroundColor, 0xFFFFFF00u);
}

TEST(HighlighterFramework, TrailingSpaceCarriesDecorationsOfEmptyLines)
{
    TableHighlighter h;
    // On an empty line this matches nothing but the empty string, which is not taken, so the space
    // below keeps the default style instead of turning red.
    h.add(QStringLiteral("(.*)"), {kRed});
    const auto plainEmpty = run(h, QString());
    ASSERT_EQ(plainEmpty.size(), 1);
    EXPECT_EQ(plainEmpty[0].text, QStringLiteral(" "));
    EXPECT_EQ(plainEmpty[0].style, styleOf(kDefault));

    // Column 0 of an empty line is the trailing space. Without that space a marked empty line
    // would have nowhere to show its background.
    const auto decorated = run(h, QString(), {background(0xFF123456, 0, 0)});
    ASSERT_EQ(decorated.size(), 1);
    EXPECT_EQ(decorated[0].text, QStringLiteral(" "));
    EXPECT_EQ(decorated[0].style.backgroundColor, 0xFF123456u);

    // Out-of-line decoration columns are clipped, never a crash.
    const auto clipped = run(h, QStringLiteral("ab"), {background(0xFF123456, -5, 99)});
    // The range -5 to 99 reaches past both ends of a two-letter line and must neither add nor drop
    // text.
    EXPECT_EQ(joinedText(clipped), QStringLiteral("ab "));
}

TEST(HighlighterFramework, HeaderLinesAreOneUndecoratedRun)
{
    TableHighlighter h;
    h.add(QStringLiteral("(A)"), {kRed});
    h.header = HighlightData{0xFF484644, std::nullopt, std::nullopt, FontStyle::italic, true};
    // Rule and decoration would both apply to this line. With the header flag set neither does,
    // and the trailing space is left out too.
    const auto runs = run(h, QStringLiteral("AB"), {background(0xFF00FF00, 0, 1)}, true);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].text, QStringLiteral("AB"));
    TextStyle expected = baseStyle();
    expected.color = 0xFF484644;
    expected.italic = true; // the header's underline flag is not used
    EXPECT_EQ(runs[0].style, expected);

    // Without a header style the flag changes nothing.
    h.header.reset();
    // With no header style left, the flagged line goes through the rules and gets its trailing
    // space again.
    EXPECT_EQ(run(h, QStringLiteral("AB"), {}, true), run(h, QStringLiteral("AB")));
}

TEST(HighlighterFramework, GroupsLandOnTheFirstOccurrenceOfTheirTextInTheMatch)
{
    TableHighlighter h;
    // A group is placed by searching for its text inside the match, not by the offset the engine
    // captured. The TOOL DEF case of the dialect tests depends on the same lookup.
    h.add(QStringLiteral("(A)(A)"), {kRed, kBlue});
    const QString line = QStringLiteral("AAA");
    const auto runs = run(h, line);
    // Both groups find "A" at offset 0: column 0 blue (later group wins),
    // column 1 untouched; the search resumes at 2 and finds no pair.
    expectSpan(runs, 0, 0, styleOf(kBlue), line);
    expectSpan(runs, 1, 3, styleOf(kDefault), line);
}

TEST(HighlighterFramework, StyleListsShorterThanTheGroupsAndAbsentEntries)
{
    constexpr Argb kUntouched = 0xFF777777; // from the first rule
    struct Case {
        const char* name;
        StyleList styles;
        Argb a;
        Argb b;
    };
    // A missing entry and an absent one differ. With {kRed} the list ends before group 2, so b
    // keeps 0xFF777777 from the first rule. With nullopt in first place, group 1 is styled, but
    // with the default, which puts a back to black.
    const Case cases[] = {
        {"short list leaves later groups alone", {kRed}, 0xFFFF0000, kUntouched},
        {"absent entry takes the default style", {std::nullopt, kBlue}, 0xFF000000, 0xFF0000FF},
        {"empty list styles nothing", {}, kUntouched, kUntouched},
    };
    for (const Case& c : cases) {
        // A new highlighter for each case, because add() appends and the rules of earlier cases
        // would otherwise still apply.
        TableHighlighter h;
        h.add(QStringLiteral("(.*)"), {HighlightData::intForeground(kUntouched)});
        h.add(QStringLiteral("(a)(b)"), c.styles);
        const auto runs = run(h, QStringLiteral("ab"));
        EXPECT_EQ(styleAt(runs, 0)->color, c.a) << c.name;
        EXPECT_EQ(styleAt(runs, 1)->color, c.b) << c.name;
    }
}

TEST(HighlighterFramework, GrouplessRulesAndNonParticipatingGroups)
{
    TableHighlighter h;
    // With no capture group in the pattern, the first style covers the whole match.
    h.add(QStringLiteral("x+"), {kRed});
    // Styles go by group number, not by how many groups took part. On z group 1 is unset and
    // skipped, and group 2 still takes the second entry; counting only the groups that matched
    // would make z red.
    h.add(QStringLiteral("(?:(q)|(z))"), {kRed, kBlue});
    const QString line = QStringLiteral("xx z");
    const auto runs = run(h, line);
    expectSpan(runs, 0, 1, styleOf(kRed), line);
    expectSpan(runs, 2, 2, styleOf(kDefault), line);
    expectSpan(runs, 3, 3, styleOf(kBlue), line);
}

TEST(HighlighterFramework, AnEmptyMatchEndsTheRule)
{
    TableHighlighter h;
    // "b*" matches empty at column 0: nothing of this rule is taken, not
    // even the later "bb".
    h.add(QStringLiteral("(b*)"), {kRed});
    // "(.*)" styles the whole line once; its empty match at the end stops it.
    h.add(QStringLiteral("(c.*)"), {kBlue});
    const QString line = QStringLiteral("abbc d");
    const auto runs = run(h, line);
    // A search that stepped past the empty match, as a global replace does, would find "bb" at
    // column 1 and turn columns 1 and 2 red.
    expectSpan(runs, 0, 2, styleOf(kDefault), line);
    expectSpan(runs, 3, 5, styleOf(kBlue), line);
    expectSpan(runs, 6, 6, styleOf(kDefault), line);
}

TEST(HighlighterFramework, CustomRangesOverRulesAndUnderlineIsSticky)
{
    TableHighlighter h;
    h.add(QStringLiteral("(abc)"), {HighlightData{0xFF010101, std::nullopt, std::nullopt, std::nullopt, true}});
    h.add(QStringLiteral("(b)"), {kBlue}); // sets underline false: no effect
    h.custom = {HighlighterLineDecoration{2, 2, kRed}};
    const QString line = QStringLiteral("abc");
    const auto runs = run(h, line);
    // One run for each letter, since b and c change colour, and one for the trailing space.
    ASSERT_EQ(runs.size(), 4);
    EXPECT_TRUE(runs[0].style.underline);
    EXPECT_TRUE(runs[1].style.underline);
    EXPECT_EQ(runs[1].style.color, 0xFF0000FFu);
    EXPECT_EQ(runs[2].style.color, 0xFFFF0000u);
    // The custom range carries no underline either, and like the second rule it cannot take away
    // the one already set.
    EXPECT_TRUE(runs[2].style.underline);
    // No rule covers the trailing space, so there is no underline to keep.
    EXPECT_FALSE(runs[3].style.underline);
}

TEST(HighlighterFramework, EmptyTablePath)
{
    // The base class can be used as it is and has no rules. Its plain path returns the line as a
    // single run without the trailing space.
    const Highlighter none;
    const auto empty = run(none, QString());
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0].text, QString());
    const auto plain = run(none, QStringLiteral("G1 X2"));
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].text, QStringLiteral("G1 X2"));
    EXPECT_EQ(plain[0].style, styleOf(kDefault));

    // Decorations are laid over (the compare view marks changed characters
    // on lines without rules), which brings the trailing space with it.
    const auto marked = run(none, QStringLiteral("abcd"), {background(0xFFAABBCC, 1, 2)});
    // The runs are "a", "bc" and "d ". The added space has the same style as d, so the two join
    // into one run.
    ASSERT_EQ(marked.size(), 3);
    EXPECT_EQ(marked[1].text, QStringLiteral("bc"));
    EXPECT_EQ(marked[1].style.backgroundColor, 0xFFAABBCCu);
    EXPECT_EQ(marked[2].text, QStringLiteral("d "));
}

TEST(HighlighterFramework, GuardRefusalResumesOneColumnLater)
{
    TableHighlighter h;
    // Candidate "aa" at 0 is refused; the search resumes at 1, not at 2,
    // and finds "aa" at 1 as a look-behind-failing engine would.
    h.add(QStringLiteral("(aa)"), {kRed}, [](QStringView) { return MatchGuard([](qsizetype s) { return s != 0; }); });
    const QString line = QStringLiteral("aaa");
    const auto runs = run(h, line);
    expectSpan(runs, 0, 0, styleOf(kDefault), line);
    // Resuming at 2 would leave a single "a", too short for the rule, and these columns would keep
    // the default style.
    expectSpan(runs, 1, 2, styleOf(kRed), line);
}

TEST(EcmaRegex, SemanticsThatDifferFromPcre)
{
    struct Case {
        const char* pattern;
        QString subject;
        bool caseless;
        bool matches;
    };
    // The patterns are mostly anchored because hasMatch() looks for a match anywhere in the
    // subject. Without the anchors a row could pass on just part of its text.
    const Case cases[] = {
        {"^a\\sb$", QStringLiteral("a\u00A0b"), false, true},     // no-break space is \s
        {"^a[\\s]b$", QStringLiteral("a\u3000b"), false, true},   // also inside a class
        {"^a\\sb$", QStringLiteral("a\u0085b"), false, false},    // NEL is not
        {"^a.b$", QStringLiteral("a\rb"), false, false},          // . excludes CR
        {"^a.b$", QStringLiteral("a\u2028b"), false, false},      // and the separators
        {"^a.b$", QStringLiteral("a\u0085b"), false, true},
        {"^ab$", QStringLiteral("ab\n"), false, false},           // $ only at the very end
        {"[$]", QStringLiteral("a$"), false, true},               // a class keeps $ literal
        {"^[+-\\/*]+$", QStringLiteral("+,-./*"), false, true},  // a range from + to /
        {"^\\w$", QStringLiteral("\u00E9"), false, false},       // \w is ASCII
    };
    for (const Case& c : cases) {
        // Pattern and subject are prepared as a pair, the same way parse does it. Matching the raw
        // subject would test something the highlighter never does.
        const QRegularExpression re = ecma::compile(QString::fromLatin1(c.pattern), c.caseless);
        EXPECT_EQ(re.match(ecma::matchSubject(c.subject)).hasMatch(), c.matches)
            << c.pattern << " on U+" << std::hex << static_cast<int>(c.subject.back().unicode());
    }

    // Case-insensitive: k and s do not match the Kelvin sign and long s.
    const QRegularExpression k = ecma::compile(QStringLiteral("^[a-z]$"), true);
    // Unicode case folding maps U+212A to k and U+017F to s, so a caseless [a-z] with full folding
    // would accept both. The upper-case K shows that ordinary caseless matching still works.
    EXPECT_TRUE(k.match(ecma::matchSubject(QStringLiteral("K"))).hasMatch());
    EXPECT_FALSE(k.match(ecma::matchSubject(QStringLiteral("\u212A"))).hasMatch());
    EXPECT_FALSE(k.match(ecma::matchSubject(QStringLiteral("\u017F"))).hasMatch());
    // Preparing a subject must keep its length, because match offsets are used as columns of the
    // original line. One unit more or less would shift every style to its right.
    EXPECT_EQ(ecma::matchSubject(QStringLiteral("a\u017Fb")).size(), 3);
}

TEST(HighlighterFramework, AnyInputYieldsRunsCoveringTheExtendedText)
{
    TableHighlighter h;
    // An absent style means the default, so this rule paints the line in default colours before
    // the next one turns word characters red.
    h.add(QStringLiteral("(.*)"), {std::nullopt});
    h.add(QStringLiteral("(\\w)"), {kRed});
    // Includes unpaired surrogates, which the engine must never see raw.
    const QString inputs[] = {QString(),
                              QStringLiteral("\t"),
                              QStringLiteral("\U0001F600x"),
                              QString(5000, u'a'),
                              QStringLiteral("a\nb"),
                              QString(QChar(0xD800)) + QStringLiteral("ab"),
                              QStringLiteral("ab") + QString(QChar(0xDC00)),
                              QString(QChar(0xDC00)) + QString(QChar(0xD800))};
    for (const QString& in : inputs) {
        const auto runs = run(h, in);
        // The runs must return the text as it came in. An unpaired surrogate is replaced only in
        // the copy given to the engine and has to reappear unchanged here.
        EXPECT_EQ(joinedText(runs), in + u' ');
        // Only the ASCII letters are word characters.
        for (qsizetype i = 0; i < in.size(); ++i) {
            // These three are the only word characters in the inputs. Walking code units also
            // checks both halves of the surrogate pair, which must stay in the default colour.
            const bool word = in[i] == u'a' || in[i] == u'b' || in[i] == u'x';
            EXPECT_EQ(styleAt(runs, i)->color, word ? 0xFFFF0000u : 0xFF000000u) << i;
        }
    }
    // One unit replaces one unit, so "ab" keeps its columns.
    EXPECT_EQ(ecma::matchSubject(QString(QChar(0xD800)) + QStringLiteral("ab")), QString(QChar(0xFFFD)) + QStringLiteral("ab"));
    const QString pair = QStringLiteral("\U0001F600");
    // A complete pair is valid text and passes through unchanged.
    EXPECT_EQ(ecma::matchSubject(pair), pair);
}

TEST(HighlighterFramework, SingleCharacterShortcutAgreesWithTheEngine)
{
    // The predicate against the expression it stands for, on every code unit
    // (subjects prepared as parse prepares them), both case modes.
    for (const bool caseless : {false, true}) {
        // Both modes are needed: caseless matching is where characters such as U+212A could slip
        // into the word class.
        const QRegularExpression word = ecma::compile(QStringLiteral("(\\w)"), caseless);
        // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and the loop would
        // not end.
        for (int u = 0; u <= 0xFFFF; ++u) {
            const QString one(QChar(static_cast<char16_t>(u)));
            // The engine sees a lone surrogate as U+FFFD while the predicate gets the raw unit, so
            // the predicate must refuse surrogates itself. ASSERT stops at the first difference
            // instead of printing up to 65536 of them.
            ASSERT_EQ(word.match(ecma::matchSubject(one)).hasMatch(), rules::isWordCharacter(static_cast<char16_t>(u)))
                << "U+" << std::hex << u;
        }
    }

    // And through parse: the same runs with and without the shortcut.
    TableHighlighter engine;
    TableHighlighter shortcut;
    engine.add(QStringLiteral("(\\w)"), {kRed});
    shortcut.add(QStringLiteral("(\\w)"), {kRed});
    // add() has no parameter for the predicate, so it is set on the stored rule, which is why this
    // must follow the add() call. Casting const away is allowed because the highlighter itself is
    // not const.
    const_cast<RuleTable&>(shortcut.regexType()).back().singleCharacter = rules::isWordCharacter;
    // The first line mixes letters, digits and an underscore with three characters that only a
    // Unicode-aware word class would accept. The others cover an empty line and one without any
    // match.
    for (const QString& line : {QStringLiteral("G01 X_9 \u212A\u017F\u00E9"), QString(), QStringLiteral("  ")}) {
        EXPECT_EQ(run(engine, line), run(shortcut, line));
    }
}
