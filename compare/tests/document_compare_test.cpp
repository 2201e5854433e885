#include "compare/src/compare/file_compare.h"

#include "code_editor/src/file/text_manager.h"
#include "code_editor/src/notifier/manual_timer.h"

#include <gtest/gtest.h>

#include <QCoroTask>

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
