/*
 * Checks the diff engine's exact output as well as its invariants. The table tests write inputs
 * and expected results as rows of UTF-16 literals, which toList turns into a DiffList for
 * whole-list comparison, while dump makes a mismatch readable. Where an exact list can't be
 * predicted, rebuild confirms that the differences still spell out both texts. The timeout setting
 * matters throughout, because it selects between different but equally valid answers. The later
 * tests cover the cleanup passes, the scoring helpers, the line table, recorded reference answers
 * and random input.
 */
#include "compare/diff/diff_match_patch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QFile>

#include <random>

using namespace compare;

namespace compare {
// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// Diff. In the anonymous namespace below, a failed comparison would not pick it up.
void PrintTo(const Diff &diff, std::ostream *os) { *os << toString(diff).toStdString(); }
} // namespace compare

namespace {

constexpr auto D = Operation::delete_;
constexpr auto I = Operation::insert;
constexpr auto E = Operation::equal;

// Equalities belong to both texts, deletions only to the first and insertions only to the second.
// For D "a", I "b", E "c" this gives "ac" with first set and "bc" without. Any valid list must
// reproduce both inputs this way, however coarse it is.
QString rebuild(const DiffList &diffs, bool first) {
    QString out;
    for (const Diff &d : diffs) {
        if (d.operation == E || d.operation == (first ? D : I)) {
            out += d.text;
        }
    }
    return out;
}

std::string dump(const DiffList &diffs) {
    QStringList parts;
    for (const Diff &d : diffs) {
        parts << toString(d);
    }
    return parts.join(u", ").toStdString();
}

// Differences written as (operation, UTF-16 literal) rows.
struct Row {
    Operation op;
    // Points at a literal, which lives as long as the program, so rows can be copied freely
    // without owning their text.
    const char16_t *text;
};
using Rows = std::vector<Row>;

// No length is passed to fromUtf16, so each text is read up to its terminating zero. A row
// therefore can't hold U+0000.
DiffList toList(const Rows &rows) {
    DiffList out;
    for (const Row &r : rows) {
        out.push_back({r.op, QString::fromUtf16(r.text)});
    }
    return out;
}

// A timeout of 0 means no limit. The result then depends on the texts alone and not on the speed
// of the machine, and the half-match shortcut stays out of play.
DiffMatchPatch exact() {
    DiffMatchPatch dmp;
    dmp.diffTimeout = 0;
    return dmp;
}

} // namespace

TEST(DiffMain, BasicCases) {
    struct Case {
        const char16_t *a;
        const char16_t *b;
        Rows expected;
    };
    // Two empty texts must give an empty list, not an empty equality. For "abc" and "ab123c" the
    // common prefix "ab" and suffix "c" come off first, which leaves only "123" to insert.
    const Case cases[] = {
        {u"", u"", {}},
        {u"abc", u"abc", {{E, u"abc"}}},
        {u"abc", u"ab", {{E, u"ab"}, {D, u"c"}}},
        {u"a", u"b", {{D, u"a"}, {I, u"b"}}},
        {u"abc", u"ab123c", {{E, u"ab"}, {I, u"123"}, {E, u"c"}}},
        {u"a123bc", u"abc", {{E, u"a"}, {D, u"123"}, {E, u"bc"}}},
        {u"Apples are a fruit.", u"Bananas are also fruit.",
         {{D, u"Apple"}, {I, u"Banana"}, {E, u"s are a"}, {I, u"lso"}, {E, u" fruit."}}},
        {u"ax\t", u"\u0680x.", {{D, u"a"}, {I, u"\u0680"}, {E, u"x"}, {D, u"\t"}, {I, u"."}}},
    };
    const DiffMatchPatch dmp = exact();
    for (const Case &c : cases) {
        const DiffList got = dmp.diffMain(QString::fromUtf16(c.a), QString::fromUtf16(c.b), false);
        EXPECT_EQ(got, toList(c.expected)) << dump(got);
    }
}

TEST(DiffMain, LineModeGivesWholeLines) {
    // Texts over 100 characters that differ in whole lines.
    QString a, b;
    // Only the line for i = 7 differs: "N70 G01 X7" becomes "N70 G00 Z5". All others match, and
    // each text comes to well over 100 characters.
    for (int i = 0; i < 20; ++i) {
        a += QStringLiteral("N%1 G01 X%2\n").arg(i * 10).arg(i);
        b += (i == 7 ? QStringLiteral("N70 G00 Z5\n") : QStringLiteral("N%1 G01 X%2\n").arg(i * 10).arg(i));
    }
    DiffMatchPatch dmp = exact();
    const DiffList withLines = dmp.diffMain(a, b, true);
    EXPECT_EQ(rebuild(withLines, true), a);
    EXPECT_EQ(rebuild(withLines, false), b);
    const DiffList chars = dmp.diffMain(a, b, false);
    // Equality of the two lists is a property of this input, not a general rule: grouping by lines
    // first can settle on a different alignment than a plain character diff.
    EXPECT_EQ(withLines, chars) << "line mode must end in the same minimal character diff here";
}

// Pairs on which the half-match's split points decide the answer: with a time
// limit the half-match runs and must pick the reference's seeds; without one it
// is skipped and the minimal difference comes out.
TEST(DiffMain, HalfMatchSeedsFollowReference) {
    struct Case {
        const char16_t *a;
        const char16_t *b;
        double timeout;
        Rows expected;
    };
    // Both answers for a pair edit the same number of characters. For "ababb" and "babbbbba", each
    // deletes 1 and inserts 4. Neither a count of edits nor rebuild could tell the two paths
    // apart, so the full lists have to be compared.
    const Case cases[] = {
        {u"ababb", u"babbbbba", 1.0, {{D, u"a"}, {E, u"babb"}, {I, u"bbba"}}},
        {u"ababb", u"babbbbba", 0.0,
         {{I, u"b"}, {E, u"ab"}, {D, u"a"}, {I, u"bb"}, {E, u"bb"}, {I, u"a"}}},
        {u"babb", u"abbbbaaaa", 1.0, {{D, u"b"}, {E, u"abb"}, {I, u"bbaaaa"}}},
        {u"babb", u"abbbbaaaa", 0.0, {{D, u"b"}, {E, u"a"}, {I, u"b"}, {E, u"bb"}, {I, u"baaaa"}}},
        {u"bbbabaabaa", u"aaabbbbaaaba", 1.0,
         {{I, u"aaa"}, {E, u"bbb"}, {D, u"a"}, {E, u"baa"}, {D, u"b"}, {E, u"a"}, {I, u"b"}, {E, u"a"}}},
        {u"bbbabaabaa", u"aaabbbbaaaba", 0.0,
         {{I, u"aaa"}, {E, u"bbb"}, {D, u"a"}, {E, u"b"}, {I, u"a"}, {E, u"aaba"}, {D, u"a"}}},
    };
    for (const Case &c : cases) {
        DiffMatchPatch dmp;
        dmp.diffTimeout = c.timeout;
        // No deadline is passed here, so the limit comes from diffTimeout.
        const DiffList got = dmp.diffMain(QString::fromUtf16(c.a), QString::fromUtf16(c.b));
        EXPECT_EQ(got, toList(c.expected)) << "timeout " << c.timeout << ": " << dump(got);
    }
}

TEST(DiffMain, DeadlineInThePastGivesCoarseResult) {
    const DiffMatchPatch dmp;
    // The texts differ in both their first and last characters, so nothing can be trimmed, and
    // they share no stretch long enough for a half-match. What remains is all of a deleted and all
    // of b inserted.
    const QString a = QStringLiteral("the quick brown fox jumps over the lazy dog");
    const QString b = QStringLiteral("a slow red hen walks under an eager cat");
    const DiffList got = dmp.diffMain(a, b, false, DiffMatchPatch::Clock::now() - std::chrono::seconds(1));
    // Only the common prefix/suffix survive around one deletion and one insertion.
    ASSERT_GE(got.size(), 2u);
    int deletes = 0, inserts = 0;
    for (const Diff &d : got) {
        // The comparison yields a bool, which adds 0 or 1.
        deletes += d.operation == D;
        inserts += d.operation == I;
    }
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(rebuild(got, true), a);
    EXPECT_EQ(rebuild(got, false), b);
}

TEST(DiffMain, TimeoutBoundsLongDiffs) {
    // Two unrelated texts large enough that the full bisection would take far
    // longer than the limit: the call must still return a valid result.
    std::mt19937 rng(7);
    QString a, b;
    for (int i = 0; i < 200000; ++i) {
        a += QChar(u'a' + char16_t(rng() % 26));
        b += QChar(u'a' + char16_t(rng() % 26));
    }
    DiffMatchPatch dmp;
    dmp.diffTimeout = 0.05;
    // Where the search gives up depends on the machine, so the list itself can't be predicted.
    // Only its validity is asserted.
    const DiffList got = dmp.diffMain(a, b, false);
    EXPECT_EQ(rebuild(got, true), a);
    EXPECT_EQ(rebuild(got, false), b);
}

// What the refinement of a whole-file comparison mostly sees: one CAM line
// replaced by another. The exact differences are what the compare view
// marks, so any change in how the engine gets there must leave them alone.
TEST(DiffMain, CamLinePairsKeepTheirDifferences) {
    struct Case {
        const char16_t *a;
        const char16_t *b;
        Rows expected;
    };
    // In "G01 X10.000 Y10.000" against "G00 Z5.000", the prefix "G0" and suffix ".000" come off,
    // leaving "1 X10.000 Y10" and "0 Z5". These share "0 ", which splits the rest into two edits.
    // "M03 S12000" and "(CONTOUR)" have no character in common, since the latter has the letter O
    // and no digit 0, so the whole line is replaced.
    const Case cases[] = {
        {u"G01 X12.345 Y-3.210", u"G01 X14.567 Y-2.123 F300",
         {{E, u"G01 X1"}, {D, u"2.3"}, {E, u"4"}, {I, u"."}, {E, u"5"}, {I, u"67"}, {E, u" Y-"}, {D, u"3"},
          {I, u"2"}, {E, u"."}, {I, u"1"}, {E, u"2"}, {D, u"1"}, {I, u"3 F30"}, {E, u"0"}}},
        {u"G01 X-0.512 Y7.904", u"G01 X-1.087 Y8.311",
         {{E, u"G01 X-"}, {D, u"0.5"}, {E, u"1"}, {D, u"2"}, {I, u".087"}, {E, u" Y"}, {D, u"7"}, {I, u"8"},
          {E, u"."}, {D, u"904"}, {I, u"311"}}},
        {u"G02 X3.250 Y1.000 I-2.114 J0.000", u"G01 X3.520 Y0.100 F1250",
         {{E, u"G0"}, {D, u"2"}, {I, u"1"}, {E, u" X3."}, {D, u"2"}, {E, u"5"}, {I, u"2"}, {E, u"0 Y"},
          {D, u"1."}, {E, u"0"}, {I, u".1"}, {E, u"00 "}, {D, u"I-"}, {I, u"F1"}, {E, u"2"},
          {D, u".114 J0.00"}, {I, u"5"}, {E, u"0"}}},
        {u"G01 X10.000 Y10.000", u"G00 Z5.000",
         {{E, u"G0"}, {D, u"1 X10.00"}, {E, u"0 "}, {D, u"Y10"}, {I, u"Z5"}, {E, u".000"}}},
        {u"M03 S12000", u"(CONTOUR)", {{D, u"M03 S12000"}, {I, u"(CONTOUR)"}}},
        {u"G01 X5.5 Y6.6 F100", u"G01 X5.5 Y6.6 F100 X1", {{E, u"G01 X5.5 Y6.6 F100"}, {I, u" X1"}}},
        {u"G01 X1.111 Y2.222\nG01 X3.333 Y4.444", u"G01 X1.121 Y2.232\nG01 X3.343 Y4.454\nM09",
         {{E, u"G01 X1.1"}, {D, u"1"}, {I, u"2"}, {E, u"1 Y2.2"}, {D, u"2"}, {I, u"3"}, {E, u"2\nG01 X3.3"},
          {D, u"3"}, {I, u"4"}, {E, u"3 Y4.4"}, {I, u"5"}, {E, u"4"}, {D, u"4"}, {I, u"\nM09"}}},
    };
    const DiffMatchPatch dmp;
    // An explicit deadline far ahead keeps a slow machine from cutting the search short, while
    // diffTimeout stays at its default, unlike in exact(). Switching to exact() could change the
    // expected splits.
    const auto deadline = DiffMatchPatch::Clock::now() + std::chrono::hours(1);
    for (const Case &c : cases) {
        const QString a = QString::fromUtf16(c.a);
        const QString b = QString::fromUtf16(c.b);
        const DiffList got = dmp.diffMain(a, b, false, deadline);
        EXPECT_EQ(got, toList(c.expected)) << dump(got);
        EXPECT_EQ(rebuild(got, true), a);
        EXPECT_EQ(rebuild(got, false), b);
    }
}

TEST(DiffText, TextForms) {
    EXPECT_EQ(toString(Operation::insert), QStringLiteral("Operation.insert"));
    // A newline is printed as a pilcrow sign, so a difference stays on one line of output.
    EXPECT_EQ(toString(Diff{I, QStringLiteral("a\nb")}),
              QString::fromUtf16(u"Diff(Operation.insert,\"a\u00b6b\")"));
    // Equal values must hash equally, or lookups in hashed containers would miss them.
    EXPECT_EQ(qHash(Diff{E, QStringLiteral("x")}), qHash(Diff{E, QStringLiteral("x")}));
}

TEST(DiffCleanup, MergeTable) {
    struct Case {
        Rows input;
        Rows expected;
    };
    // Edits between two equalities are joined by kind, then common ends move out: D "a", I "abc",
    // D "dc" become "adc" against "abc", so "a" and "c" turn into equalities. An edit may also
    // slide over a neighbouring equality. With "a", D "b", "c", D "ac", "x", the last deletion
    // slides left over "c" to "ca", joins into "bca", then slides over "a" to "abc". One pass is
    // not enough for that.
    const Case cases[] = {
        {{}, {}},
        {{{E, u"a"}, {D, u"b"}, {I, u"c"}}, {{E, u"a"}, {D, u"b"}, {I, u"c"}}},
        {{{E, u"a"}, {E, u"b"}, {E, u"c"}}, {{E, u"abc"}}},
        {{{D, u"a"}, {D, u"b"}, {D, u"c"}}, {{D, u"abc"}}},
        {{{D, u"a"}, {I, u"b"}, {D, u"c"}, {I, u"d"}, {E, u"e"}, {E, u"f"}},
         {{D, u"ac"}, {I, u"bd"}, {E, u"ef"}}},
        {{{D, u"a"}, {I, u"abc"}, {D, u"dc"}}, {{E, u"a"}, {D, u"d"}, {I, u"b"}, {E, u"c"}}},
        {{{E, u"x"}, {D, u"a"}, {I, u"abc"}, {D, u"dc"}, {E, u"y"}},
         {{E, u"xa"}, {D, u"d"}, {I, u"b"}, {E, u"cy"}}},
        {{{E, u"a"}, {I, u"ba"}, {E, u"c"}}, {{I, u"ab"}, {E, u"ac"}}},
        {{{E, u"c"}, {I, u"ab"}, {E, u"a"}}, {{E, u"ca"}, {I, u"ba"}}},
        {{{E, u"a"}, {D, u"b"}, {E, u"c"}, {D, u"ac"}, {E, u"x"}}, {{D, u"abc"}, {E, u"acx"}}},
        {{{D, u"b"}, {I, u"ab"}, {E, u"c"}}, {{I, u"a"}, {E, u"bc"}}},
        {{{E, u""}, {I, u"a"}, {E, u"b"}}, {{I, u"a"}, {E, u"b"}}},
    };
    const DiffMatchPatch dmp;
    for (const Case &c : cases) {
        // The merge rewrites its argument in place, so each case gets a fresh list.
        DiffList diffs = toList(c.input);
        dmp.diffCleanupMerge(diffs);
        EXPECT_EQ(diffs, toList(c.expected)) << dump(diffs);
    }
}

// Lists that look finished but are not: the merge must still reorder, factor
// out common ends, join and drop what it always did, and leave a list alone
// only when none of that applies.
TEST(DiffCleanup, MergeTellsFinishedListsFromNearlyFinishedOnes) {
    struct Case {
        Rows input;
        Rows expected;
    };
    // In the last case, I "ba" slides left over "a" and becomes "ab". The equality between the
    // edits is then gone, so "ab" joins the earlier I "y" as "yab".
    const Case cases[] = {
        {{{I, u"b"}, {D, u"a"}}, {{D, u"a"}, {I, u"b"}}},
        {{{D, u"ab"}, {I, u"cb"}}, {{D, u"a"}, {I, u"c"}, {E, u"b"}}},
        {{{E, u"x"}, {D, u"ab"}, {I, u"ac"}, {E, u"y"}}, {{E, u"xa"}, {D, u"b"}, {I, u"c"}, {E, u"y"}}},
        {{{D, u"a"}, {I, u"b"}, {D, u"c"}}, {{D, u"ac"}, {I, u"b"}}},
        {{{E, u"a"}, {I, u"b"}, {D, u"c"}, {E, u"d"}}, {{E, u"a"}, {D, u"c"}, {I, u"b"}, {E, u"d"}}},
        {{{E, u"a"}, {E, u"b"}, {D, u"c"}}, {{E, u"ab"}, {D, u"c"}}},
        // A lone empty edit stays, an empty one in a pair goes.
        {{{E, u"a"}, {D, u""}, {E, u"b"}}, {{E, u"a"}, {D, u""}, {E, u"b"}}},
        {{{D, u"a"}, {I, u""}, {E, u"b"}}, {{D, u"a"}, {E, u"b"}}},
        {{{D, u"a"}, {E, u""}}, {{D, u"a"}}},
        // Finished groups; the second list still shifts an edit sideways.
        {{{D, u"a"}, {I, u"b"}, {E, u"c"}, {I, u"d"}, {E, u"e"}, {D, u"f"}, {I, u"g"}},
         {{D, u"a"}, {I, u"b"}, {E, u"c"}, {I, u"d"}, {E, u"e"}, {D, u"f"}, {I, u"g"}}},
        {{{D, u"x"}, {I, u"y"}, {E, u"a"}, {I, u"ba"}, {E, u"c"}}, {{D, u"x"}, {I, u"yab"}, {E, u"ac"}}},
    };
    const DiffMatchPatch dmp;
    for (const Case &c : cases) {
        DiffList diffs = toList(c.input);
        dmp.diffCleanupMerge(diffs);
        EXPECT_EQ(diffs, toList(c.expected)) << dump(diffs);
    }
}

TEST(DiffCleanup, SemanticTable) {
    struct Case {
        Rows input;
        Rows expected;
    };
    // An equality is dropped when it is no longer than the larger edit on each side. "12" stays,
    // because the deletion "e" after it has only one character. With D "ab", "cd", D "e", "f", I
    // "g", dropping "f" first lengthens the edit after "cd" to two characters, so "cd" goes as
    // well. Other cases slide an edit to a word boundary, or turn an overlap of at least half an
    // edit into an equality.
    const Case cases[] = {
        {{}, {}},
        {{{D, u"ab"}, {I, u"cd"}, {E, u"12"}, {D, u"e"}}, {{D, u"ab"}, {I, u"cd"}, {E, u"12"}, {D, u"e"}}},
        {{{D, u"a"}, {E, u"b"}, {D, u"c"}}, {{D, u"abc"}, {I, u"b"}}},
        {{{D, u"ab"}, {E, u"cd"}, {D, u"e"}, {E, u"f"}, {I, u"g"}}, {{D, u"abcdef"}, {I, u"cdfg"}}},
        {{{E, u"The c"}, {D, u"ow and the c"}, {E, u"at."}}, {{E, u"The "}, {D, u"cow and the "}, {E, u"cat."}}},
        {{{D, u"abcxxx"}, {I, u"xxxdef"}}, {{D, u"abc"}, {E, u"xxx"}, {I, u"def"}}},
        {{{D, u"xxxabc"}, {I, u"defxxx"}}, {{I, u"def"}, {E, u"xxx"}, {D, u"abc"}}},
        {{{D, u"abcd1212"}, {I, u"1212efghi"}, {E, u"----"}, {D, u"A3"}, {I, u"3BC"}},
         {{D, u"abcd"}, {E, u"1212"}, {I, u"efghi"}, {E, u"----"}, {D, u"A"}, {E, u"3"}, {I, u"BC"}}},
    };
    const DiffMatchPatch dmp;
    for (const Case &c : cases) {
        DiffList diffs = toList(c.input);
        dmp.diffCleanupSemantic(diffs);
        EXPECT_EQ(diffs, toList(c.expected)) << dump(diffs);
    }
}

TEST(DiffHelpers, PrefixSuffixOverlapScore) {
    EXPECT_EQ(DiffMatchPatch::diffCommonPrefix(u"1234abcdef", u"1234xyz"), 4);
    EXPECT_EQ(DiffMatchPatch::diffCommonPrefix(u"abc", u"xyz"), 0);
    EXPECT_EQ(DiffMatchPatch::diffCommonSuffix(u"abcdef1234", u"xyz1234"), 4);
    // The overlap is the longest end of the first text that also starts the second.
    EXPECT_EQ(DiffMatchPatch::_diffCommonOverlap(u"123456xxx", u"xxxabcd"), 3);
    // U+FB01 is the single-character "fi" ligature. Comparison is by code unit, so it must not
    // match the two separate letters.
    EXPECT_EQ(DiffMatchPatch::_diffCommonOverlap(u"fi", u"\ufb01i"), 0);
    EXPECT_EQ(DiffMatchPatch::_diffCommonOverlap(u"abc", u"abcd"), 3);
    // The score rates how natural a break between two texts is: 6 at the edge of a text, 5 at a
    // blank line, 4 at a line end, 3 after a sentence, 2 at whitespace, 1 beside another
    // non-alphanumeric character and 0 inside a word.
    EXPECT_EQ(DiffMatchPatch::diffCleanupSemanticScore(u"", u"x"), 6);
    EXPECT_EQ(DiffMatchPatch::diffCleanupSemanticScore(u"a\n\n", u"b"), 5);
    EXPECT_EQ(DiffMatchPatch::diffCleanupSemanticScore(u"a\n", u"b"), 4);
    EXPECT_EQ(DiffMatchPatch::diffCleanupSemanticScore(u"a.", u" b"), 3);
    EXPECT_EQ(DiffMatchPatch::diffCleanupSemanticScore(u"a\u00a0", u"b"), 2);
    EXPECT_EQ(DiffMatchPatch::diffCleanupSemanticScore(u"a", u"-"), 1);
    EXPECT_EQ(DiffMatchPatch::diffCleanupSemanticScore(u"a", u"b"), 0);
}

TEST(DiffLineMode, LineTableEncodesLinesAsCodeUnits) {
    const auto lt = DiffMatchPatch::_diffLinesToChars(QStringLiteral("alpha\nbeta\nalpha\n"),
                                                      QStringLiteral("beta\nalpha\nbeta\n"));
    // Numbering starts at 1 and is shared by both texts: "alpha" is 1 and "beta" is 2 wherever
    // they occur.
    EXPECT_EQ(lt.chars1, QString::fromUtf16(u"\x01\x02\x01"));
    EXPECT_EQ(lt.chars2, QString::fromUtf16(u"\x02\x01\x02"));
    ASSERT_EQ(lt.lineArray.size(), 3u);
    // Entry 0 is an empty placeholder, so no line is ever encoded as a zero code unit.
    EXPECT_EQ(lt.lineArray[0], QString());

    // More distinct lines than the first text may number: the rest of the
    // first text becomes one entry at 40000.
    QString many;
    for (int i = 0; i < 40010; ++i) {
        many += QString::number(i) + u'\n';
    }
    const auto big = DiffMatchPatch::_diffLinesToChars(many, QString());
    // Entry 0 is the placeholder, entries 1 to 39999 hold the lines "0" to "39998", and entry
    // 40000 holds everything from "39999" on. A code unit ends at 65535, so the cap leaves numbers
    // free for the second text.
    EXPECT_EQ(big.lineArray.size(), 40001u);
    EXPECT_EQ(big.chars1.size(), 40000);
    EXPECT_TRUE(big.lineArray.back().startsWith(QStringLiteral("39999\n40000\n")));
    EXPECT_TRUE(big.lineArray.back().endsWith(QStringLiteral("40009\n")));

    DiffList diffs{{E, QString::fromUtf16(u"\x01\x02\x01")}, {I, QString::fromUtf16(u"\x02\x01\x02")}};
    // Expands each code unit back into its line, in place, and leaves the operations as they are.
    DiffMatchPatch::_diffCharsToLines(diffs, lt.lineArray);
    EXPECT_EQ(diffs[0].text, QStringLiteral("alpha\nbeta\nalpha\n"));
    EXPECT_EQ(diffs[1].text, QStringLiteral("beta\nalpha\nbeta\n"));
}

// The reference implementation's answers for a few hundred deterministic
// pairs (see reference/generate.js): identical differences, one by one.
TEST(DiffReference, MatchesReferenceImplementation) {
    QFile file(QStringLiteral(VELTRA_TEST_DATA_DIR "/reference/diff_cases.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto cases = nlohmann::json::parse(file.readAll().toStdString());
    // Texts are stored as base64 of raw UTF-16, read in the host's byte order with two bytes to a
    // code unit. This also carries unpaired surrogates, which JSON text can't hold reliably. The
    // QString constructor copies the data, so the local buffer may go out of scope.
    auto utf16 = [](const nlohmann::json &value) {
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>()));
        return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
    };
    const DiffMatchPatch dmp = exact();
    int index = 0;
    for (const auto &c : cases) {
        DiffList expected;
        for (const auto &d : c["diffs"]) {
            // Each recorded difference is a pair of operation and text, where a negative number
            // deletes, a positive one inserts and zero keeps.
            const int op = d[0].get<int>();
            expected.push_back({op < 0 ? D : op > 0 ? I : E, utf16(d[1])});
        }
        const DiffList got = dmp.diffMain(utf16(c["a"]), utf16(c["b"]), c["checkLines"].get<bool>());
        EXPECT_EQ(got, expected) << "case " << index << ": " << dump(got);
        ++index;
    }
    // Without this, an empty or shortened data file would pass, because the loop would have little
    // or nothing to compare.
    EXPECT_GT(index, 200);
}

TEST(DiffInvariants, RandomPairsRebuildBothTexts) {
    std::mt19937 rng(42);
    // A small alphabet makes chance matches frequent, so the lists hold many short equalities.
    // Line breaks are included to produce several lines.
    const char16_t alphabet[] = u"ab \n\r1.X\u00e9";
    auto randomText = [&](int max) {
        QString s;
        // Lengths run from 0 to max - 1, so empty texts come up too.
        const int n = int(rng() % unsigned(max));
        for (int i = 0; i < n; ++i) {
            // The array also holds the literal's terminating zero, which the - 1 keeps out of the
            // draw.
            s += QChar(alphabet[rng() % (std::size(alphabet) - 1)]);
        }
        return s;
    };
    DiffMatchPatch dmp;
    for (int i = 0; i < 300; ++i) {
        // Every third pair may reach 399 characters, while the others stay below 40.
        const QString a = randomText(i % 3 == 0 ? 400 : 40);
        const QString b = randomText(i % 3 == 0 ? 400 : 40);
        const DiffList diffs = dmp.diffMain(a, b);
        ASSERT_EQ(rebuild(diffs, true), a);
        ASSERT_EQ(rebuild(diffs, false), b);
        for (size_t k = 0; k < diffs.size(); ++k) {
            // A finished list has no empty entries and no two neighbours of the same kind, which
            // the merge would have dropped or joined.
            ASSERT_FALSE(diffs[k].text.isEmpty());
            if (k > 0) {
                ASSERT_NE(diffs[k].operation, diffs[k - 1].operation) << "merge leaves no like neighbours";
            }
        }
    }
}
