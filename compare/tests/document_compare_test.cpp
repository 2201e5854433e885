#include "compare/src/compare/file_compare.h"

#include "code_editor/file/text_manager.h"
#include "code_editor/notifier/manual_timer.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QThreadPool>

using namespace compare;
using code_editor::TextManager;

namespace {

struct Documents {
    code_editor::ManualTimerFactory timers;
    TextManager left{&timers};
    TextManager right{&timers};

    Documents(const QString &l, const QString &r) {
        left.setAll(l);
        right.setAll(r);
    }
};

} // namespace

TEST(DocumentCompare, AlignsBothDocumentsAndKeepsTheirText) {
    Documents docs(QStringLiteral("a\nb\nc"), QStringLiteral("a\nX\nb\nc"));
    const QList<Section> sections = QCoro::waitFor(compareDocuments(docs.left, docs.right));

    ASSERT_EQ(docs.left.lineCount(), 4);
    ASSERT_EQ(docs.right.lineCount(), 4);
    EXPECT_TRUE(docs.left.line(1).isNullLine());
    EXPECT_EQ(docs.right.line(1).highlight(), kInsertedLineColor);
    EXPECT_EQ(sections, (QList<Section>{{0, 4}}));
    // Fillers are not part of the text.
    EXPECT_EQ(docs.left.text(), QStringLiteral("a\nb\nc"));
    EXPECT_EQ(docs.right.text(), QStringLiteral("a\nX\nb\nc"));
}

TEST(DocumentCompare, SecondRunStartsFromCleanDocuments) {
    Documents docs(QStringLiteral("a\nb\nc"), QStringLiteral("a\nX\nb\nc"));
    QCoro::waitFor(compareDocuments(docs.left, docs.right));
    docs.right.setAll(QStringLiteral("a\nb\nc"));
    const QList<Section> sections = QCoro::waitFor(compareDocuments(docs.left, docs.right));
    EXPECT_TRUE(sections.isEmpty());
    ASSERT_EQ(docs.left.lineCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(docs.left.line(i).isNullLine());
        EXPECT_FALSE(docs.left.line(i).highlight());
        EXPECT_TRUE(docs.left.line(i).decorations().isEmpty());
    }
}

TEST(DocumentCompare, OneLineCompareUpdatesThePairInPlace) {
    Documents docs(QStringLiteral("G01 X10\nM30"), QStringLiteral("G01 X10\nM30"));
    QCoro::waitFor(compareDocuments(docs.left, docs.right));
    docs.right.setLine(0, QStringLiteral("G01 X12"));
    oneLineCompare(docs.left, docs.right, 0);
    EXPECT_EQ(docs.left.line(0).highlight(), kDeletedLineColor);
    EXPECT_EQ(docs.right.line(0).highlight(), kInsertedLineColor);
    ASSERT_EQ(docs.right.line(0).decorations().size(), 1);
    EXPECT_EQ(docs.right.line(0).decorations()[0].start, 6);
    EXPECT_EQ(docs.right.line(0).decorations()[0].end, 6);
    EXPECT_FALSE(docs.left.line(1).highlight());
}

namespace {

// compareDocuments to completion; true when it was cancelled.
QCoro::Task<bool> compareUntilCancelled(TextManager &left, TextManager &right,
                                        std::shared_ptr<CompareControl> control) {
    try {
        auto run = compareDocuments(left, right, control);
        co_await run;
    } catch (const CompareCancelled &) {
        co_return true;
    }
    co_return false;
}

} // namespace

// Comparing is no edit: the file text (line ends of a mixed file included),
// the change flag and the history stay as they were; and a document longer
// than one read slice comes out aligned all through.
TEST(DocumentCompare, LeavesFileTextChangeFlagAndHistoryAlone) {
    code_editor::ManualTimerFactory timers;
    TextManager left(&timers);
    TextManager right(&timers);
    std::vector<FileLine> lines;
    QStringList rightText;
    for (int i = 0; i < 40000; ++i) {
        lines.emplace_back(QStringLiteral("N%1 G01").arg(i));
        if (i % 3 == 0) lines.back().setOwnLineEnd(FileLine::OwnLineEnd::crlf);
        rightText << (i == 35000 ? QStringLiteral("changed") : QStringLiteral("N%1 G01").arg(i));
    }
    left.loadLines(lines);
    right.setAll(rightText.join(u'\n'));
    right.resetTextChange();
    const QString before = left.fileText(code_editor::EOL::lf);
    const int rightUndoSteps = right.history().undoStack().size();

    const QList<Section> sections = QCoro::waitFor(compareDocuments(left, right));
    EXPECT_EQ(sections, (QList<Section>{{34998, 35003}}));
    ASSERT_EQ(left.lineCount(), right.lineCount());
    EXPECT_EQ(right.line(35000).highlight(), kInsertedLineColor);
    EXPECT_EQ(left.fileText(code_editor::EOL::lf), before);
    EXPECT_FALSE(left.changed());
    EXPECT_FALSE(right.changed());
    EXPECT_EQ(right.history().undoStack().size(), rightUndoSteps);
}

TEST(DocumentCompare, CancelledLeavesTheDocumentsAsTheyWere) {
    Documents docs(QStringLiteral("a\nb\nc"), QStringLiteral("a\nX\nb\nc"));
    auto control = std::make_shared<CompareControl>();
    control->cancelled = true;
    EXPECT_TRUE(QCoro::waitFor(compareUntilCancelled(docs.left, docs.right, control)));
    EXPECT_EQ(docs.left.lineCount(), 3);
    EXPECT_EQ(docs.right.lineCount(), 4);
    EXPECT_FALSE(docs.right.line(1).highlight());
}

// Lines read from a file are held one byte per character: the comparison
// reads them as they are, and the aligned documents still hold them so
// (equal lines share the very bytes they had), while the changed lines get
// their marks and, though built from the texts' differences, hold their
// document's bytes too.
TEST(DocumentCompare, NarrowLinesStayNarrowAndShared) {
    code_editor::ManualTimerFactory timers;
    TextManager left(&timers);
    TextManager right(&timers);
    auto narrow = [](const QStringList &texts) {
        std::vector<FileLine> lines;
        for (const QString &text : texts) lines.push_back(FileLine::fromLatin1(text.toLatin1()));
        return lines;
    };
    left.loadLines(narrow({"N10 G01 X1", "N20 G01 Y2", "N30 M30"}));
    right.loadLines(narrow({"N10 G01 X1", "N20 G01 Y3", "N30 M30"}));
    const FileLine before = left.line(0);
    const FileLine leftChanged = left.line(1);
    const FileLine rightChanged = right.line(1);
    ASSERT_TRUE(before.isNarrow());

    const QList<Section> sections = QCoro::waitFor(compareDocuments(left, right));
    EXPECT_EQ(sections, (QList<Section>{{0, 3}}));
    for (TextManager *document : {&left, &right}) {
        EXPECT_TRUE(document->line(0).isNarrow());
        EXPECT_TRUE(document->line(2).isNarrow());
        EXPECT_FALSE(document->line(0).highlight());
    }
    EXPECT_TRUE(sharesStorage(left.line(0), before));
    EXPECT_TRUE(sharesStorage(left.line(1), leftChanged));
    EXPECT_TRUE(sharesStorage(right.line(1), rightChanged));
    EXPECT_EQ(left.line(1).highlight(), kDeletedLineColor);
    EXPECT_EQ(right.line(1).highlight(), kInsertedLineColor);
    EXPECT_EQ(right.text(), QStringLiteral("N10 G01 X1\nN20 G01 Y3\nN30 M30"));
}

// Changed lines whose changed characters stand in the same columns hold
// one record of marks between them, though their blocks were refined apart;
// lines marked otherwise keep their own.
TEST(DocumentCompare, LinesChangedAlikeShareTheirMarks) {
    code_editor::ManualTimerFactory timers;
    TextManager left(&timers);
    TextManager right(&timers);
    auto lines = [](std::initializer_list<const char *> texts) {
        std::vector<FileLine> out;
        for (const char *text : texts) out.push_back(FileLine::fromLatin1(text));
        return out;
    };
    left.loadLines(lines({"N10 G01 X1 Y2", "N20 M08", "N30 G01 X1 Y2", "N40 M09", "N50 G01 X1 Y2"}));
    right.loadLines(lines({"N10 G01 X5 Y3", "N20 M08", "N30 G01 X5 Y3", "N40 M09", "N50 G01 X7 Y2"}));

    QCoro::waitFor(compareDocuments(left, right));
    for (TextManager *document : {&left, &right}) {
        SCOPED_TRACE(document == &left ? "left" : "right");
        ASSERT_EQ(document->lineCount(), 5);
        EXPECT_EQ(document->line(0).decorations().size(), 2);
        EXPECT_EQ(document->line(0).decorations(), document->line(2).decorations());
        EXPECT_TRUE(sharesMarks(document->line(0), document->line(2)));
        EXPECT_FALSE(sharesMarks(document->line(0), document->line(4)));
    }
    EXPECT_EQ(right.text(), QStringLiteral("N10 G01 X5 Y3\nN20 M08\nN30 G01 X5 Y3\nN40 M09\nN50 G01 X7 Y2"));
}

// Large enough that the lines are hashed in slices and the long equal runs
// filled side by side: exactly the edited lines are flagged, the fillers
// stand where the lines were inserted and deleted, and the texts are kept.
TEST(DocumentCompare, LargePairFlagsExactlyTheEditedLines) {
    constexpr int kLines = 300000;
    code_editor::ManualTimerFactory timers;
    TextManager left(&timers);
    TextManager right(&timers);
    std::vector<FileLine> leftLines;
    std::vector<FileLine> rightLines;
    for (int i = 0; i < kLines; ++i) {
        const QByteArray text = "N" + QByteArray::number(i * 10) + " G01 X" + QByteArray::number(i % 97);
        leftLines.push_back(FileLine::fromLatin1(text));
        if (i == 100000) continue;  // deleted
        rightLines.push_back(FileLine::fromLatin1(i == 200000 ? text + " F200" : text));
        if (i == 250000) rightLines.push_back(FileLine::fromLatin1("M00"));  // inserted
    }
    left.loadLines(leftLines);
    right.loadLines(rightLines);
    const QString leftText = left.text();
    const QString rightText = right.text();

    const QList<Section> sections = QCoro::waitFor(compareDocuments(left, right));
    ASSERT_EQ(left.lineCount(), kLines + 1);
    ASSERT_EQ(right.lineCount(), kLines + 1);
    std::vector<int> flagged;
    for (int i = 0; i < left.lineCount(); ++i) {
        if (left.line(i).highlight() || right.line(i).highlight()) flagged.push_back(i);
    }
    EXPECT_EQ(flagged, (std::vector<int>{100000, 200000, 250001}));
    EXPECT_TRUE(right.line(100000).isNullLine());
    EXPECT_TRUE(left.line(250001).isNullLine());
    EXPECT_EQ(right.line(250001).content(), QStringLiteral("M00"));
    EXPECT_EQ(sections, (QList<Section>{{99998, 100003}, {199998, 200003}, {249999, 250004}}));
    EXPECT_EQ(left.text(), leftText);
    EXPECT_EQ(right.text(), rightText);
}

namespace {

// A row as the comparison leaves it: filler, text, marks and line end.
QString rowOf(int i, const FileLine &line) {
    QString row = line.isNullLine() ? QStringLiteral("~") : line.content();
    row += QStringLiteral(" |%1|%2").arg(line.highlight().value_or(0)).arg(int(line.ownLineEnd()));
    for (const code_editor::LineDecoration &d : line.decorations()) row += QStringLiteral(" %1-%2").arg(d.start).arg(d.end);
    return QStringLiteral("%1: %2").arg(i).arg(row);
}

// One row per line of the result.
std::string rowsOf(const TextManager &document) {
    QStringList rows;
    for (int i = 0; i < document.lineCount(); ++i) rows << rowOf(i, document.line(i));
    return rows.join(u'\n').toStdString();
}

std::string rowsOf(const LineList &lines) {
    QStringList rows;
    for (size_t i = 0; i < lines.size(); ++i) rows << rowOf(int(i), lines[i]);
    return rows.join(u'\n').toStdString();
}

std::vector<FileLine> program(int lines, int seed) {
    std::vector<FileLine> out;
    for (int i = 0; i < lines; ++i) {
        out.push_back(FileLine::fromLatin1("N" + QByteArray::number(i * 10) + " G01 X" + QByteArray::number((i * seed) % 89)));
        if (i % 5 == 0) out.back().setOwnLineEnd(FileLine::OwnLineEnd::crlf);
    }
    return out;
}

} // namespace

// The unchanged lines of the aligned documents are the documents' own line
// objects, not copies of them, and the rows are those of alignLines over
// the same lines, also when a second comparison starts from the aligned
// documents (fillers and marks in them).
TEST(DocumentCompare, AlignedDocumentsShareTheUnchangedLines) {
    code_editor::ManualTimerFactory timers;
    TextManager left(&timers);
    TextManager right(&timers);
    std::vector<FileLine> leftLines = program(3000, 7);
    std::vector<FileLine> rightLines = program(3000, 7);
    // Edits of every kind, some close together, some far apart.
    rightLines[40] = FileLine::fromLatin1("N400 G02 X1");
    rightLines.erase(rightLines.begin() + 700, rightLines.begin() + 703);
    rightLines.insert(rightLines.begin() + 1500, FileLine::fromLatin1("M01"));
    for (int i = 2000; i < 2100; i += 3) rightLines[size_t(i)] = FileLine::fromLatin1("G04 P" + QByteArray::number(i));
    left.loadLines(leftLines);
    right.loadLines(rightLines);
    const AlignedLines expected = alignLines(leftLines, rightLines, kWholeFileTimeoutSeconds);

    const std::shared_ptr<const code_editor::LineStore> before = left.snapshot();
    QCoro::waitFor(compareDocuments(left, right));
    {
        // Rows 300 and 1200 are those lines of the left file, in long
        // unchanged runs. (Seen through a snapshot: a read through the
        // document gives it lines of its own.)
        const std::shared_ptr<const code_editor::LineStore> after = left.snapshot();
        for (int row : {300, 1200}) {
            QString a;
            QString b;
            ASSERT_EQ(after->at(row).text(a), before->at(row).text(b));
            EXPECT_EQ(&after->at(row), &before->at(row)) << row;
        }
    }
    EXPECT_EQ(rowsOf(left), rowsOf(expected.first));
    EXPECT_EQ(rowsOf(right), rowsOf(expected.second));

    // Again over the aligned documents: the same rows.
    QCoro::waitFor(compareDocuments(left, right));
    EXPECT_EQ(rowsOf(left), rowsOf(expected.first));
    EXPECT_EQ(rowsOf(right), rowsOf(expected.second));
}

namespace {

// Each line as cleaning must leave it: text (or filler), own line end, marks.
std::vector<std::string> cleanRows(const TextManager &document) {
    std::vector<std::string> rows;
    for (int i = 0; i < document.lineCount(); ++i) rows.push_back(rowOf(i, document.line(i)).toStdString());
    return rows;
}

// The document's rows cleaned by the walk over them (no cleaned lines known).
std::vector<std::string> walkedClean(const TextManager &document) {
    std::vector<FileLine> rows;
    document.getAllLines().forEach([&](int, const FileLine &l) { rows.push_back(l); });
    TextManager walked;
    walked.loadLines(rows);
    walked.cleanLines();
    return cleanRows(walked);
}

} // namespace

// Cleaning documents left as the comparison aligned them puts back the very
// lines they held before it, one byte per character where they had it, as
// the walk over the rows would give them; also after a second comparison
// over the aligned documents and after reads that widened the aligned lines.
TEST(DocumentCompare, CleaningPutsBackTheLinesCompared) {
    std::vector<FileLine> leftLines = program(3000, 7);
    std::vector<FileLine> rightLines = program(3000, 7);
    leftLines[100] = FileLine(QString(QChar(u'\0')));
    leftLines[101] = FileLine(QStringLiteral("G01 \u00e9\u4e2d X1"));
    rightLines[40] = FileLine::fromLatin1("N400 G02 X1");
    rightLines.erase(rightLines.begin() + 700, rightLines.begin() + 703);
    rightLines.insert(rightLines.begin() + 1500, FileLine::fromLatin1("M01"));
    for (int i = 2000; i < 2100; i += 3) rightLines[size_t(i)] = FileLine::fromLatin1("G04 P" + QByteArray::number(i));
    for (const int runs : {1, 2}) {
        SCOPED_TRACE(runs);
        code_editor::ManualTimerFactory timers;
        TextManager left(&timers);
        TextManager right(&timers);
        left.loadLines(leftLines);
        right.loadLines(rightLines);
        const std::shared_ptr<const code_editor::LineStore> leftBefore = left.snapshot();
        const std::shared_ptr<const code_editor::LineStore> rightBefore = right.snapshot();
        for (int run = 0; run < runs; ++run) QCoro::waitFor(compareDocuments(left, right));
        ASSERT_GT(left.lineCount(), 3000);
        (void)left.text();
        for (int i = 0; i < right.lineCount(); ++i) (void)right.line(i).content();
        const std::vector<std::string> leftWalked = walkedClean(left);
        const std::vector<std::string> rightWalked = walkedClean(right);

        left.cleanLines();
        right.cleanLines();
        for (auto [document, before] : {std::pair{&left, leftBefore}, std::pair{&right, rightBefore}}) {
            const std::shared_ptr<const code_editor::LineStore> after = document->snapshot();
            ASSERT_EQ(after->size(), before->size());
            for (int i = 0; i < after->size(); ++i) {
                ASSERT_EQ(&after->at(i), &before->at(i)) << i;
                ASSERT_EQ(after->at(i).isNarrow(), before->at(i).isNarrow()) << i;
            }
        }
        EXPECT_EQ(cleanRows(left), leftWalked);
        EXPECT_EQ(cleanRows(right), rightWalked);
        QThreadPool::globalInstance()->waitForDone();
    }
}

// A document that held fillers or marks before the comparison (none of
// them the comparison's) is cleaned by the walk: none of them comes back.
TEST(DocumentCompare, MarksHeldBeforeTheComparisonAreCleanedAway) {
    std::vector<FileLine> lines = program(500, 7);
    std::vector<FileLine> marked = lines;
    marked.insert(marked.begin() + 10, FileLine::nullLine());
    marked[200].setError(QStringLiteral("bad"));
    marked[300].setHighlight(0xFF445566);
    std::vector<FileLine> other = lines;
    other[250] = FileLine::fromLatin1("M01");
    code_editor::ManualTimerFactory timers;
    TextManager left(&timers);
    TextManager right(&timers);
    left.loadLines(marked);
    right.loadLines(other);
    QCoro::waitFor(compareDocuments(left, right));
    left.cleanLines();
    ASSERT_EQ(left.lineCount(), 500);
    for (int i = 0; i < left.lineCount(); ++i) {
        ASSERT_FALSE(left.line(i).isNullLine()) << i;
        ASSERT_TRUE(left.line(i).isPlain()) << i;
    }
    EXPECT_FALSE(left.hasError());
    TextManager plain;
    plain.loadLines(lines);
    EXPECT_EQ(left.fileText(code_editor::EOL::lf), plain.fileText(code_editor::EOL::lf));
}

// The left document takes its aligned lines a turn before the right one:
// an edit of it in that turn stays when it is cleaned.
TEST(DocumentCompare, AnEditBetweenTheTwoInstallsStays) {
    code_editor::ManualTimerFactory timers;
    TextManager left(&timers);
    TextManager right(&timers);
    std::vector<FileLine> other = program(2000, 7);
    other.insert(other.begin() + 1000, FileLine::fromLatin1("M01"));
    left.loadLines(program(2000, 7));
    right.loadLines(other);
    // The install tells the left document's line-count listeners at once.
    bool rightInstalled = true;
    left.addControllerChangeListener([&] {
        if (!left.cleanedLines()) return;
        rightInstalled = right.cleanedLines() != nullptr;
        left.insert(code_editor::Position(5, 0), QStringLiteral("X"));
    });
    QCoro::waitFor(compareDocuments(left, right));
    ASSERT_FALSE(rightInstalled);
    ASSERT_FALSE(left.cleanedLines());
    ASSERT_TRUE(right.cleanedLines());
    left.cleanLines();
    right.cleanLines();
    EXPECT_EQ(left.line(5).content(), QStringLiteral("XN50 G01 X35"));
    EXPECT_EQ(left.lineCount(), 2000);
    EXPECT_EQ(right.lineCount(), 2001);
    EXPECT_EQ(right.line(1000).content(), QStringLiteral("M01"));
}
