#include "compare/src/compare/file_compare.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <random>

using namespace compare;
using code_editor::LineDecoration;
using code_editor::LineDecorationType;

namespace {

// A row as the tests read it: text, filler flag, highlight, decorations as
// (colour, start, end).
struct Row {
    QString text;
    bool filler = false;
    std::optional<Argb> highlight;
    std::vector<std::tuple<Argb, int, int>> decorations;

    friend bool operator==(const Row &, const Row &) = default;
};

std::ostream &operator<<(std::ostream &os, const Row &r) {
    os << (r.filler ? "<filler>" : "\"" + r.text.toStdString() + "\"");
    if (r.highlight) {
        os << " hl=" << std::hex << *r.highlight << std::dec;
    }
    for (auto [c, s, e] : r.decorations) {
        os << " [" << std::hex << c << std::dec << " " << s << ".." << e << "]";
    }
    return os;
}

std::vector<Row> rows(const LineList &lines) {
    std::vector<Row> out;
    for (const FileLine &l : lines) {
        Row r{l.content(), l.isNullLine(), l.highlight(), {}};
        for (const LineDecoration &d : l.decorations()) {
            r.decorations.emplace_back(d.color, d.start, d.end);
        }
        out.push_back(r);
    }
    return out;
}

AlignedLines align(const QStringList &left, const QStringList &right) {
    DiffMatchPatch dmp;
    dmp.diffTimeout = 2.0;
    return _syncCompare(dmp.diffMain(left.join(u'\n'), right.join(u'\n')));
}

Row plain(const char *text) { return Row{QString::fromUtf8(text), false, std::nullopt, {}}; }
Row filler() { return Row{QString(), true, std::nullopt, {}}; }
Row ins(const char *text, std::vector<std::tuple<Argb, int, int>> decorations = {}) {
    return Row{QString::fromUtf8(text), false, kInsertedLineColor, std::move(decorations)};
}
Row del(const char *text, std::vector<std::tuple<Argb, int, int>> decorations = {}) {
    return Row{QString::fromUtf8(text), false, kDeletedLineColor, std::move(decorations)};
}

} // namespace

TEST(SyncCompare, AlignmentExamples) {
    struct Case {
        const char *name;
        QStringList left, right;
        std::vector<Row> expectedLeft, expectedRight;
        QList<Section> sections;
    };
    const Case cases[] = {
        {"identical", {"G01 X1", "G01 X2"}, {"G01 X1", "G01 X2"},
         {plain("G01 X1"), plain("G01 X2")}, {plain("G01 X1"), plain("G01 X2")}, {}},
        {"empty against one line", {""}, {"abc"},
         {plain("")}, {ins("abc", {{kInsertedCharColor, 0, 2}})}, {{0, 1}}},
        {"inserted line", {"a", "b", "c"}, {"a", "X", "b", "c"},
         {plain("a"), filler(), plain("b"), plain("c")},
         {plain("a"), ins("X", {{kInsertedCharColor, 0, 0}}), ins("b"), plain("c")}, {{0, 4}}},
        {"first empty line kept", {"", "x"}, {"", "y"},
         {plain(""), del("x", {{kDeletedCharColor, 0, 0}})},
         {plain(""), ins("y", {{kInsertedCharColor, 0, 0}})}, {{0, 2}}},
        {"last deletion ends with a line break", {"a", "b", ""}, {"a", ""},
         {plain("a"), del("b", {{kDeletedCharColor, 0, 0}}), del("", {{kDeletedCharColor, 0, 0}})},
         {plain("a"), plain(""), filler()}, {{0, 3}}},
    };
    for (const Case &c : cases) {
        const auto [left, right] = align(c.left, c.right);
        EXPECT_EQ(rows(left), c.expectedLeft) << c.name;
        EXPECT_EQ(rows(right), c.expectedRight) << c.name;
        EXPECT_EQ(_calculateSections(left, right), c.sections) << c.name;
    }
}

TEST(SyncCompare, SectionsJoinNearbyDifferences) {
    auto linesWithMarks = [](std::initializer_list<int> marked) {
        LineList lines(30, FileLine(QStringLiteral("x")));
        for (int i : marked) {
            lines[i].setHighlight(kDeletedLineColor);
        }
        return lines;
    };
    const LineList plainRight(30, FileLine(QStringLiteral("x")));
    EXPECT_EQ(_calculateSections(linesWithMarks({10, 16}), plainRight), (QList<Section>{{8, 19}}));
    EXPECT_EQ(_calculateSections(linesWithMarks({10, 17}), plainRight),
              (QList<Section>{{8, 13}, {15, 20}}));
    EXPECT_EQ(_calculateSections(linesWithMarks({0, 29}), plainRight),
              (QList<Section>{{0, 3}, {27, 30}}));
    // A highlight on the right side alone counts too.
    EXPECT_EQ(_calculateSections(plainRight, linesWithMarks({5})), (QList<Section>{{3, 8}}));
}

TEST(SyncCompare, AddEmptyLinesKeepsOpenLineLast) {
    LineList lines{FileLine(QStringLiteral("a")), FileLine(QStringLiteral("open"))};
    _addEmptyLines(lines, 0, true);
    EXPECT_EQ(lines.size(), 2u);
    _addEmptyLines(lines, 2, true);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[1].isNullLine());
    EXPECT_TRUE(lines[2].isNullLine());
    EXPECT_EQ(lines[3].content(), QStringLiteral("open"));
    _addEmptyLines(lines, 1, false);
    EXPECT_TRUE(lines.back().isNullLine());
}

// On random program pairs: both sides have the same row count, the
// non-filler rows are the original documents in order, every changed
// character is decorated, and every highlighted row lies in a section.
TEST(SyncCompare, InvariantsOnRandomPrograms) {
    std::mt19937 rng(11);
    const char *words[] = {"G00", "G01", "X1", "Y2.5", "Z-1", "F100", "M30", ";c", ""};
    auto program = [&](int n) {
        QStringList lines;
        for (int i = 0; i < n; ++i) {
            lines << QString::fromLatin1(words[rng() % std::size(words)]) + u' '
                    + QString::fromLatin1(words[rng() % std::size(words)]);
        }
        return lines;
    };
    for (int round = 0; round < 150; ++round) {
        const QStringList left = program(1 + int(rng() % 40));
        QStringList right = left;
        const int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            const int at = int(rng() % unsigned(right.size() + 1));
            switch (rng() % 3) {
            case 0: right.insert(at, program(1).first()); break;
            case 1: if (!right.isEmpty()) right.removeAt(std::min<int>(at, right.size() - 1)); break;
            default: if (!right.isEmpty()) right[std::min<int>(at, right.size() - 1)] += u'9'; break;
            }
        }
        const auto [l, r] = align(left, right);
        ASSERT_EQ(l.size(), r.size()) << round;

        auto realLines = [](const LineList &lines) {
            QStringList out;
            for (const FileLine &line : lines) {
                if (!line.isNullLine()) {
                    out << line.content();
                }
            }
            return out;
        };
        EXPECT_EQ(realLines(l), left) << round;
        // A document always has a line: an empty text is one empty line.
        EXPECT_EQ(realLines(r), right.isEmpty() ? QStringList{QString()} : right) << round;

        const QList<Section> sections = _calculateSections(l, r);
        for (int i = 0; i < int(l.size()); ++i) {
            if (l[i].highlight() || r[i].highlight()) {
                const bool covered = std::any_of(sections.begin(), sections.end(),
                                                 [i](const Section &s) { return s.start <= i && i < s.end; });
                EXPECT_TRUE(covered) << "row " << i << " of round " << round;
            }
            // A decorated line always carries its side's highlight.
            if (!l[i].decorations().isEmpty()) {
                EXPECT_EQ(l[i].highlight(), kDeletedLineColor);
            }
            if (!r[i].decorations().isEmpty()) {
                EXPECT_EQ(r[i].highlight(), kInsertedLineColor);
            }
        }
        // Every character that the diff reports as changed is decorated at
        // its place: walk each side's text, mapping document lines to the
        // aligned rows that are not fillers.
        DiffMatchPatch dmp;
        dmp.diffTimeout = 2.0;
        const DiffList diffs = dmp.diffMain(left.join(u'\n'), right.join(u'\n'));
        for (const bool leftSide : {true, false}) {
            const LineList &aligned = leftSide ? l : r;
            const Operation own = leftSide ? Operation::delete_ : Operation::insert;
            QList<int> rowOfLine;
            for (int i = 0; i < int(aligned.size()); ++i) {
                if (!aligned[i].isNullLine()) {
                    rowOfLine << i;
                }
            }
            int line = 0, col = 0;
            for (const Diff &d : diffs) {
                if (d.operation != Operation::equal && d.operation != own) {
                    continue;
                }
                for (QChar c : d.text) {
                    if (c == u'\n') {
                        ++line;
                        col = 0;
                        continue;
                    }
                    if (d.operation == own) {
                        const FileLine &row = aligned[rowOfLine[line]];
                        const auto decorations = row.decorations();
                        const bool covered = std::any_of(decorations.begin(), decorations.end(),
                            [col](const LineDecoration &dec) { return dec.start <= col && col <= dec.end; });
                        EXPECT_TRUE(covered) << "round " << round << " line " << line << " col " << col;
                    }
                    ++col;
                }
            }
        }
    }
}

TEST(OneLineCompare, MarksChangedCharacters) {
    {
        const auto [l, r] = _oneLinePair(FileLine(QStringLiteral("G01 X10")), FileLine(QStringLiteral("G01 X12")));
        EXPECT_EQ(rows({l}), (std::vector<Row>{del("G01 X10", {{kDeletedCharColor, 6, 6}})}));
        EXPECT_EQ(rows({r}), (std::vector<Row>{ins("G01 X12", {{kInsertedCharColor, 6, 6}})}));
    }
    {
        // Equal texts: a filler opposite a plain empty line marks the plain side.
        const auto [l, r] = _oneLinePair(FileLine::nullLine(), FileLine(QString()));
        EXPECT_TRUE(l.isNullLine());
        EXPECT_FALSE(l.highlight());
        EXPECT_EQ(r.highlight(), kInsertedLineColor);
    }
    {
        FileLine marked(QStringLiteral("same"), QStringLiteral("old error"), kDeletedLineColor,
                        {LineDecoration{LineDecorationType::background, kDeletedCharColor, 0, 1}});
        const auto [l, r] = _oneLinePair(marked, FileLine(QStringLiteral("same")));
        EXPECT_FALSE(l.highlight());
        EXPECT_TRUE(l.decorations().isEmpty());
    }
    {
        // A filler whose counterpart gained text stays a filler.
        const auto [l, r] = _oneLinePair(FileLine::nullLine(), FileLine(QStringLiteral("new")));
        EXPECT_TRUE(l.isNullLine());
        EXPECT_EQ(rows({r}), (std::vector<Row>{ins("new", {{kInsertedCharColor, 0, 2}})}));
    }
}
