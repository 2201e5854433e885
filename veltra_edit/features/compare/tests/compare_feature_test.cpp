#include "veltra_edit/features/compare/compare_feature.h"

#include "code_editor/file/file_service.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/core/tests/tabs/fake_tab.h"

#include <QCoroTask>
#include <QPushButton>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace veltra_edit;

// A side that cannot be compared names the reason; a text file gives a
// document linked to its path, unchanged.
TEST(CompareFeature, ReadingASide) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString text = write("a.nc", "G01 X1\r\nM30\r\n");
    const QString binary = write("b.bin", QByteArray("\x7f" "ELF\x02\x01\x00\x00", 8));
    const QString large = write("c.nc", QByteArray(2048, 'x'));

    const CompareSideRead ok = readCompareSide(text, kCompareFileLimit);
    ASSERT_TRUE(ok.document);
    EXPECT_FALSE(ok.error);
    EXPECT_EQ(ok.document->linkedPath(), text);
    EXPECT_FALSE(ok.document->hasChange());
    EXPECT_EQ(ok.document->textManager().line(1).content(), QStringLiteral("M30"));

    struct Case {
        QString path;
        qint64 limit;
        QString expected;
    };
    const Case failures[] = {
        {binary, kCompareFileLimit, QStringLiteral("One of the files is not in a readable text format")},
        {large, 1024, QStringLiteral("One of the files is too large to open")},
    };
    for (const Case &c : failures) {
        const CompareSideRead read = readCompareSide(c.path, c.limit);
        EXPECT_FALSE(read.document) << c.path.toStdString();
        EXPECT_EQ(read.error, c.expected);
    }
    const CompareSideRead missing = readCompareSide(dir.filePath(QStringLiteral("none.nc")), kCompareFileLimit);
    EXPECT_FALSE(missing.document);
    ASSERT_TRUE(missing.error);
    EXPECT_TRUE(missing.error->startsWith(dir.filePath(QStringLiteral("none.nc"))));
}

namespace {

struct CompareLoadingTab : ::testing::Test {
    TabManager manager;

    // The first tab is the home tab, which never closes; another one to go
    // to.
    void SetUp() override {
        auto *home = new veltra_edit::testing::FakeTab("tab-home");
        home->closeAnswers = {CloseActions::cancel, CloseActions::cancel};
        QCoro::waitFor(manager.openPrivate(home));
        QCoro::waitFor(manager.openPrivate(new veltra_edit::testing::FakeTab("other")));
    }

    // Two 40 000-line programs that differ in one line: long enough to be
    // cancelled while compared.
    compare::CompareTab *largePair() {
        QByteArray left, right;
        for (int i = 0; i < 40000; ++i) {
            left += "N" + QByteArray::number(i) + " G01\n";
            right += (i == 20000 ? QByteArray("changed") : "N" + QByteArray::number(i) + " G01") + "\n";
        }
        auto side = [](const QByteArray &bytes) {
            return std::shared_ptr<code_editor::FileService>(code_editor::FileService::openContentSync(
                bytes, std::nullopt, code_editor::FileIOState::writable, false, std::nullopt));
        };
        auto editor = code_editor::EditorController::multi(&code_editor::ControllerParams::def,
                                                           {side(left), side(right)}, true, true);
        return new compare::CompareTab(std::move(editor), QStringLiteral("tab-compare-"), compare::ThemeBuilder(),
                                       QStringLiteral("l.nc - r.nc"));
    }
    QCoro::Task<ATab *> open(compare::CompareTab *tab) {
        return openBehindLoadingTab(tab, QStringLiteral("l.nc - r.nc"), std::nullopt, manager,
                                    [this](ATab *loading) { return manager.openPrivate(loading); });
    }
    QStringList ids() const {
        QStringList out;
        for (ATab *t : manager.allTabs())
            if (t->id() != QStringLiteral("tab-home") && t->id() != QStringLiteral("other")) out << t->id();
        return out;
    }
};

}  // namespace

// The loading tab shows the first comparison's progress with Cancel; Cancel
// hands over a tab that offers the update, its documents as they were, and
// that does not compare again when it takes the loading tab's place.
TEST_F(CompareLoadingTab, CancelInTheLoadingTabKeepsTheDocuments) {
    compare::CompareTab *tab = largePair();
    auto opening = open(tab);
    ASSERT_TRUE(tab->comparing());
    ASSERT_EQ(ids(), QStringList{QStringLiteral("loading-tab-l.nc - r.nc")});
    QWidget *page = manager.allTabs().back()->build();
    auto *cancel = page->findChild<QPushButton *>(QStringLiteral("compareCancel"));
    ASSERT_TRUE(cancel);
    EXPECT_FALSE(cancel->isHidden());

    cancel->click();
    ATab *opened = QCoro::waitFor(opening);
    EXPECT_EQ(opened, tab);
    EXPECT_EQ(ids(), QStringList{QStringLiteral("tab-compare-")});
    EXPECT_TRUE(tab->outdated());
    EXPECT_EQ(tab->leftController()->lineCount(), 40001);
    EXPECT_FALSE(tab->rightController()->getLine(20000).highlight());
}

// Closing the loading tab while it waits stops the comparison; the compare
// tab never shows and the documents stay as they were.
TEST_F(CompareLoadingTab, ClosingTheLoadingTabCancels) {
    compare::CompareTab *tab = largePair();
    auto left = tab->leftController()->sharedFileService();
    auto opening = open(tab);
    ASSERT_TRUE(tab->comparing());
    QCoro::waitFor(manager.close(manager.allTabs().back(), false));
    EXPECT_EQ(QCoro::waitFor(opening), nullptr);
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_EQ(left->textManager().lineCount(), 40001);
    for (int i = 0; i < left->textManager().lineCount(); ++i) ASSERT_FALSE(left->textManager().line(i).isNullLine());
}

// Leaving the loading tab for another one (which may show the same
// documents) stops the comparison as leaving the compare tab does: it takes
// the loading tab's place unseen, with the documents as they were, and
// compares when it is selected.
TEST_F(CompareLoadingTab, LeavingTheLoadingTabCancelsUntilTheTabIsSelected) {
    compare::CompareTab *tab = largePair();
    auto opening = open(tab);
    ASSERT_TRUE(tab->comparing());
    QCoro::waitFor(manager.select(TabLocator{0, 1}));
    EXPECT_EQ(QCoro::waitFor(opening), tab);
    EXPECT_EQ(ids(), QStringList{QStringLiteral("tab-compare-")});
    EXPECT_FALSE(tab->active());
    EXPECT_EQ(tab->leftController()->lineCount(), 40001);
    EXPECT_FALSE(tab->rightController()->getLine(20000).highlight());

    QCoro::waitFor(manager.select(TabLocator{0, 2}));
    EXPECT_FALSE(tab->outdated());
    EXPECT_EQ(tab->sections().size(), 1);
    EXPECT_TRUE(tab->rightController()->getLine(20000).highlight());
}
