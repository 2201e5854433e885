#include "compare/src/compare/file_compare.h"
#include "compare/compare/whole_text_diff.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <set>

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
    if (r.filler) {
        os << "<filler>";
    } else {
        os << '"' << r.text.toStdString() << '"';
    }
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

AlignedLines align(const QStringList &left, const QStringList &right, double timeout = 2.0) {
    return _syncCompare(diffWholeTexts(left.join(u'\n'), right.join(u'\n'), timeout));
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
         {plain("a"), ins("X", {{kInsertedCharColor, 0, 0}}), plain("b"), plain("c")}, {{0, 4}}},
        // A line that continues an edit's final line break on one side only
        // is a changed line, opposite a filler.
        {"joined lines", {"X", "Y"}, {"X Y"},
         {del("X"), del("Y")}, {filler(), ins("X Y", {{kInsertedCharColor, 1, 1}})}, {{0, 2}}},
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
        const DiffList diffs = diffWholeTexts(left.join(u'\n'), right.join(u'\n'), 2.0);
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

// The line pass is minimal: on random token sequences the number of changed
// lines is the edit distance from the longest common subsequence, and the
// unchanged lines of both sides are the same sequence.
TEST(WholeTextDiff, LineTokensGiveAMinimalDiff) {
    std::mt19937 rng(5);
    for (int round = 0; round < 400; ++round) {
        const int alphabet = 2 + int(rng() % 4);
        auto sequence = [&] {
            std::vector<int> out(rng() % 40);
            for (int &t : out) {
                t = int(rng() % unsigned(alphabet));
            }
            return out;
        };
        const std::vector<int> a = sequence();
        const std::vector<int> b = round % 5 == 0 ? a : sequence();
        std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
        for (size_t i = a.size(); i-- > 0;) {
            for (size_t j = b.size(); j-- > 0;) {
                lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
            }
        }
        const LineChanges changes = diffLineTokens(a, b);
        std::vector<int> keptA, keptB;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!changes.left[i]) {
                keptA.push_back(a[i]);
            }
        }
        for (size_t j = 0; j < b.size(); ++j) {
            if (!changes.right[j]) {
                keptB.push_back(b[j]);
            }
        }
        EXPECT_EQ(keptA, keptB) << round;
        EXPECT_EQ(int(keptA.size()), lcs[0][0]) << round;
    }
}

namespace {

// The aligned rows that hold one of the given line numbers (from 1) of the
// left or the right document.
std::set<int> rowsHolding(const LineList &l, const LineList &r, const std::set<int> &leftLines,
                          const std::set<int> &rightLines) {
    std::set<int> out;
    int leftLine = 0, rightLine = 0;
    for (size_t row = 0; row < l.size(); ++row) {
        const bool leftHit = !l[row].isNullLine() && leftLines.count(++leftLine);
        const bool rightHit = !r[row].isNullLine() && rightLines.count(++rightLine);
        if (leftHit || rightHit) {
            out.insert(int(row));
        }
    }
    return out;
}

std::set<int> flaggedRows(const LineList &l, const LineList &r) {
    std::set<int> out;
    for (size_t row = 0; row < l.size(); ++row) {
        if (l[row].highlight() || r[row].highlight()) {
            out.insert(int(row));
        }
    }
    return out;
}

// The lines GNU diff reports as deleted (left) and added (right), from its
// normal output ("5,7c5,8", "12d11", "20a22,23").
std::pair<std::set<int>, std::set<int>> diffToolLines(const QByteArray &output) {
    std::pair<std::set<int>, std::set<int>> out;
    static const QRegularExpression hunk(QStringLiteral("^(\\d+)(?:,(\\d+))?([acd])(\\d+)(?:,(\\d+))?$"));
    for (const QByteArray &raw : output.split('\n')) {
        const auto m = hunk.match(QString::fromLatin1(raw));
        if (!m.hasMatch()) {
            continue;
        }
        const int l1 = m.captured(1).toInt();
        const int l2 = m.captured(2).isEmpty() ? l1 : m.captured(2).toInt();
        const int r1 = m.captured(4).toInt();
        const int r2 = m.captured(5).isEmpty() ? r1 : m.captured(5).toInt();
        if (m.captured(3) != u"a") {
            for (int i = l1; i <= l2; ++i) out.first.insert(i);
        }
        if (m.captured(3) != u"d") {
            for (int i = r1; i <= r2; ++i) out.second.insert(i);
        }
    }
    return out;
}

} // namespace

// Far more distinct lines than 16-bit line numbers can hold: exactly the
// edited lines are marked, also when the character refinement has no time
// at all, and they are those GNU diff finds.
TEST(WholeTextDiff, LargeProgramMarksTheLinesDiffFinds) {
    constexpr int kLines = 200000;
    std::mt19937 rng(3);
    QStringList left;
    left.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        // Every tenth line repeats, as real programs do.
        left << (i % 10 == 9 ? QStringLiteral("G00 Z5") : QStringLiteral("N%1 G01 X%2 Y%3").arg(i).arg(i % 97).arg(i % 13));
    }
    // 1 % of the lines: replaced in place, inserted or deleted, never next to
    // one another so that the expected lines are unambiguous.
    QStringList right;
    std::set<int> expectLeft, expectRight;
    for (int i = 0; i < kLines; ++i) {
        const bool edit = i % 100 == 50 + int(rng() % 20);
        if (!edit || i % 10 == 9) {
            right << left[i];
            continue;
        }
        switch (rng() % 3) {
        case 0:
            right << left[i] + QStringLiteral(" F200");
            expectLeft.insert(i + 1);
            expectRight.insert(int(right.size()));
            break;
        case 1:
            right << QStringLiteral("M%1 (inserted)").arg(i) << left[i];
            expectRight.insert(int(right.size()) - 1);
            break;
        default:
            expectLeft.insert(i + 1);
            break;
        }
    }
    ASSERT_GT(expectLeft.size() + expectRight.size(), size_t(kLines / 300));

    for (const double timeout : {2.0, 1e-9}) {
        const auto [l, r] = align(left, right, timeout);
        ASSERT_EQ(l.size(), r.size());
        EXPECT_EQ(flaggedRows(l, r), rowsHolding(l, r, expectLeft, expectRight)) << "timeout " << timeout;
    }

    const QString diffTool = QStandardPaths::findExecutable(QStringLiteral("diff"));
    if (diffTool.isEmpty()) {
        GTEST_SKIP() << "no diff program to compare with";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &[name, lines] : {std::pair{QStringLiteral("a.nc"), &left}, std::pair{QStringLiteral("b.nc"), &right}}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((lines->join(u'\n') + u'\n').toUtf8());
    }
    QProcess diff;
    diff.start(diffTool, {dir.filePath(QStringLiteral("a.nc")), dir.filePath(QStringLiteral("b.nc"))});
    ASSERT_TRUE(diff.waitForFinished(60000));
    const auto [toolLeft, toolRight] = diffToolLines(diff.readAllStandardOutput());
    EXPECT_EQ(toolLeft, expectLeft);
    EXPECT_EQ(toolRight, expectRight);
}

namespace {

LineList fileLines(const QStringList &texts) {
    LineList out;
    for (const QString &text : texts) {
        out.emplace_back(text);
    }
    return out;
}

} // namespace

// The aligned lines built from the documents' lines are exactly those of the
// plain path (the joined texts' diff, then _syncCompare), on the shapes that
// trip a line pass: repeated lines, empty sides, nothing in common, a last
// line without its line feed, an empty last line on one side only.
TEST(AlignLines, EqualsThePlainPath) {
    struct Case {
        const char *name;
        QStringList left, right;
    };
    const Case cases[] = {
        {"both empty", {""}, {""}},
        {"left empty", {""}, {"a", "b"}},
        {"right empty", {"a", "b"}, {""}},
        {"identical", {"a", "b", "c"}, {"a", "b", "c"}},
        {"no common line", {"G01 X1", "G01 Y2"}, {"M03", "M05", "M30"}},
        {"repeated lines", {"a", "a", "b", "a", "a"}, {"a", "b", "a", "b", "a"}},
        {"only repeated", {"x", "x", "x"}, {"x", "x"}},
        {"changed last line", {"a", "b"}, {"a", "c"}},
        {"last line gains a feed", {"a", "b"}, {"a", "b", ""}},
        {"last line loses text", {"a", "b", "c"}, {"a", "b", ""}},
        {"edit inside a line", {"N10 G01 X10", "N20 G01 Y5"}, {"N10 G01 X12", "N20 G01 Y5"}},
        {"insert at the top", {"b", "c"}, {"a", "b", "c"}},
        {"delete at the end", {"a", "b", "c"}, {"a", "b"}},
        {"empty lines", {"", "a", "", ""}, {"a", "", "", "b", ""}},
    };
    for (const Case &c : cases) {
        const AlignedLines plain = align(c.left, c.right);
        const AlignedLines fast = alignLines(fileLines(c.left), fileLines(c.right), 2.0);
        EXPECT_EQ(rows(fast.first), rows(plain.first)) << c.name;
        EXPECT_EQ(rows(fast.second), rows(plain.second)) << c.name;
    }

    std::mt19937 rng(11);
    const char *pieces[] = {"G01", "X1", "", "M30", "N10 G00", "a", "b"};
    for (int round = 0; round < 300; ++round) {
        auto program = [&] {
            QStringList lines;
            const int count = 1 + int(rng() % 12);
            for (int i = 0; i < count; ++i) {
                lines << QString::fromLatin1(pieces[rng() % std::size(pieces)]);
            }
            return lines;
        };
        const QStringList left = program();
        const QStringList right = round % 4 == 0 ? left : program();
        const AlignedLines plain = align(left, right);
        const AlignedLines fast = alignLines(fileLines(left), fileLines(right), 2.0);
        ASSERT_EQ(rows(fast.first), rows(plain.first)) << round << ": " << left.join(u'|').toStdString() << " / "
                                                       << right.join(u'|').toStdString();
        ASSERT_EQ(rows(fast.second), rows(plain.second)) << round;
    }
}

// Lines come in as a document holds them: fillers and marks of an earlier
// comparison are ignored, each line keeps the line end it had in its file,
// and equal lines share their text instead of copying it.
TEST(AlignLines, ReadsDocumentLinesAsTheyAre) {
    LineList left = fileLines({"a", "b", "c"});
    left[1].setHighlight(kDeletedLineColor);
    left.insert(left.begin() + 1, FileLine::nullLine());
    left[0].setOwnLineEnd(FileLine::OwnLineEnd::crlf);
    left[3].setOwnLineEnd(FileLine::OwnLineEnd::cr);
    const LineList right = fileLines({"a", "X", "b", "c"});

    const AlignedLines aligned = alignLines(left, right, 2.0);
    const AlignedLines clean = alignLines(fileLines({"a", "b", "c"}), right, 2.0);
    EXPECT_EQ(rows(aligned.first), rows(clean.first));
    EXPECT_EQ(rows(aligned.second), rows(clean.second));
    ASSERT_EQ(aligned.first.size(), size_t(4));
    EXPECT_EQ(aligned.first[0].ownLineEnd(), FileLine::OwnLineEnd::crlf);
    EXPECT_EQ(aligned.first[2].ownLineEnd(), FileLine::OwnLineEnd::document);
    EXPECT_EQ(aligned.first[3].ownLineEnd(), FileLine::OwnLineEnd::cr);
    EXPECT_EQ(aligned.first[2].content().constData(), left[2].content().constData());
}

TEST(AlignLines, StopsWhenCancelled) {
    CompareControl control;
    control.cancelled = true;
    QStringList left, right;
    for (int i = 0; i < 2000; ++i) {
        left << QStringLiteral("L%1").arg(i);
        right << QStringLiteral("R%1").arg(i);
    }
    EXPECT_THROW(alignLines(fileLines(left), fileLines(right), 2.0, &control), CompareCancelled);
}

namespace {

// A program of `count` lines and an edited copy with a change every few
// lines: whole lines inserted, deleted and replaced, characters changed
// inside a line, two lines joined into one and one split in two (edits that
// cross a line feed), empty lines and a character beyond Latin-1; the first
// and the last lines are changed too. Some lines end with CR LF in their
// file.
std::pair<LineList, LineList> editedPair(int count, unsigned seed) {
    std::mt19937 rng(seed);
    const char *words[] = {"G00", "G01", "X10.5", "Y-3", "Z-1", "F200", "M03", "T4", "", "(Ä)", "(€)"};
    auto text = [&](int n) {
        QString line = QStringLiteral("N%1").arg(n * 10);
        for (int w = 0, words_ = 1 + int(rng() % 3); w < words_; ++w) {
            line += u' ' + QString::fromUtf8(words[rng() % std::size(words)]);
        }
        return rng() % 20 == 0 ? QString() : line;
    };
    QStringList left;
    for (int i = 0; i < count; ++i) {
        left << text(i);
    }
    QStringList right;
    right << QStringLiteral("N0 new first line");
    for (int i = 1; i + 1 < count; ++i) {
        if (rng() % 3 != 0) {
            right << left[i];
            continue;
        }
        switch (rng() % 6) {
        case 0: right << left[i] << text(90000 + i); break;   // inserted line
        case 1: break;                                        // deleted line
        case 2: right << text(80000 + i); break;              // replaced line
        case 3: right << left[i] + QStringLiteral(" X1"); break; // changed inside
        case 4: right << left[i] + left[i + 1]; ++i; break;    // joined
        default: {                                            // split
            const qsizetype half = left[i].size() / 2;
            right << left[i].left(half) << left[i].mid(half);
        }
        }
    }
    right << left.back() + QStringLiteral(" M30");
    auto lines = [&](const QStringList &texts) {
        LineList out = fileLines(texts);
        for (FileLine &line : out) {
            if (rng() % 4 == 0) {
                line.setOwnLineEnd(FileLine::OwnLineEnd::crlf);
            }
        }
        return out;
    };
    return {lines(left), lines(right)};
}

// The line ends of the aligned lines that are not fillers, in order.
std::vector<FileLine::OwnLineEnd> lineEnds(const LineList &lines) {
    std::vector<FileLine::OwnLineEnd> out;
    for (const FileLine &line : lines) {
        if (!line.isNullLine()) {
            out.push_back(line.ownLineEnd());
        }
    }
    return out;
}

} // namespace

// A large pair's replaced blocks are built on several threads, batch after
// batch: the aligned lines are exactly those that one aligner builds from
// the whole list of differences in order, and every line keeps its line
// end. No refinement deadline: both paths refine every block fully.
TEST(AlignLines, BlocksBuiltApartEqualTheSequentialBuild) {
    for (const unsigned seed : {1u, 2u}) {
        const auto [left, right] = editedPair(40000, seed);
        auto joined = [](const LineList &lines) {
            QStringList texts;
            for (const FileLine &line : lines) {
                texts << line.content();
            }
            return texts.join(u'\n');
        };
        const AlignedLines sequential = _syncCompare(diffWholeTexts(joined(left), joined(right), 0));
        const AlignedLines built = alignLines(left, right, 0);
        ASSERT_EQ(rows(built.first), rows(sequential.first)) << seed;
        ASSERT_EQ(rows(built.second), rows(sequential.second)) << seed;
        EXPECT_EQ(lineEnds(built.first), lineEnds(left)) << seed;
        EXPECT_EQ(lineEnds(built.second), lineEnds(right)) << seed;
        // Enough replaced blocks for several batches, and changes at both
        // ends.
        size_t blocks = 0;
        for (size_t i = 0; i < built.first.size(); ++i) {
            auto changed = [&](size_t row) {
                return built.first[row].highlight().has_value() || built.second[row].highlight().has_value();
            };
            blocks += changed(i) && (i == 0 || !changed(i - 1)) ? 1 : 0;
        }
        EXPECT_GT(blocks, size_t(2 * 4096)) << seed;
        EXPECT_TRUE(built.second.front().highlight().has_value());
        EXPECT_TRUE(built.second.back().highlight().has_value());
    }
}

// Changed lines marked alike hold one record of marks between them, not
// one each (one per building thread at most): many lines of one length
// deleted and inserted apart from each other.
TEST(AlignLines, LinesMarkedAlikeShareTheirMarks) {
    QStringList left;
    QStringList right;
    for (int i = 0; i < 2000; ++i) {
        left << QStringLiteral("N%1 G01 X1").arg(i, 5, 10, QChar(u'0'));
        right << left.back();
        if (i % 10 == 2) {
            left << QStringLiteral("M05 Z1");
        } else if (i % 10 == 7) {
            right << QStringLiteral("G04 P1");
        }
    }
    const AlignedLines aligned = alignLines(fileLines(left), fileLines(right), 2.0);
    for (const LineList *side : {&aligned.first, &aligned.second}) {
        std::vector<const FileLine *> distinct;
        int marked = 0;
        for (const FileLine &line : *side) {
            if (!line.hasDecorations()) {
                continue;
            }
            ++marked;
            const bool known = std::any_of(distinct.begin(), distinct.end(),
                                           [&](const FileLine *seen) { return sharesMarks(*seen, line); });
            if (!known) {
                distinct.push_back(&line);
            }
        }
        EXPECT_EQ(marked, 200);
        EXPECT_LE(distinct.size(), size_t(8));
        for (const FileLine *line : distinct) {
            EXPECT_EQ(line->decorations(), distinct.front()->decorations());
        }
    }
}
