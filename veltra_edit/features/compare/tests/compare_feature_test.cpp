#include "veltra_edit/features/compare/compare_feature.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/file_system.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/core/tests/tabs/fake_tab.h"
#include "veltra_edit/ui/workbench/status_bar/status_bar.h"

#include <QCoroTask>
#include <QPushButton>

#include <gtest/gtest.h>

#include <QDir>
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
        {large, 1024, large + QStringLiteral(": One of the files is too large to open")},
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

// The text of the task's failure; none when it succeeded. (Waiting for a
// failing task directly would never end.)
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

}  // namespace

// A file that cannot be read, on either side, fails the comparison with
// the file system's reason for that path, before any tab is opened (no tab
// manager exists here: opening one would fail otherwise).
TEST(CompareFeature, UnreadableFileFailsWithoutATab) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile text(dir.filePath(QStringLiteral("a.nc")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("G01 X1\r\n");
    text.close();
    const QString folder = dir.filePath(QStringLiteral("sub.nc"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = dir.filePath(QStringLiteral("none.nc"));
    struct Case {
        QString left;
        QString right;
        QString unreadable;
        QString reason;  // as the editor's reader words it
    };
    const Case cases[] = {
        {folder, text.fileName(), folder, QStringLiteral("not a regular file")},
        {text.fileName(), missing, missing, QStringLiteral("No such file or directory")},
    };
    CompareFeature feature;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unreadable.toStdString());
        const std::optional<QString> failure = QCoro::waitFor(failureOf(feature.openFilesToCompare(c.left, c.right)));
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->startsWith(c.unreadable + QStringLiteral(": "))) << failure->toStdString();
        EXPECT_TRUE(failure->contains(c.reason, Qt::CaseInsensitive)) << failure->toStdString();
    }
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

namespace {

// The compare tab's saves with the application's environment, the editor
// tab's dialogs scripted in its place: what was asked and shown.
struct CompareTabSaving : ::testing::Test {
    code_editor::MemoryFileSystem files;
    std::shared_ptr<EditorTabEnvironment> formerEditorEnvironment = EditorTabEnvironment::shared();
    bool saveAsUtf8 = false;
    std::vector<QString> encodingDialogs;  // "line|encoding"
    std::vector<QString> errors;
    std::optional<compare::EditorSaveActions> closeAnswers;

    void SetUp() override {
        auto env = std::make_shared<EditorTabEnvironment>(*formerEditorEnvironment);
        env->encodingDialog = [this](int line, QString encoding) -> QCoro::Task<bool> {
            encodingDialogs.push_back(QString::number(line) + "|" + encoding);
            co_return saveAsUtf8;
        };
        env->errorDialog = [this](std::exception_ptr e) -> QCoro::Task<void> {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &x) {
                errors.push_back(QString::fromUtf8(x.what()));
            }
            co_return;
        };
        env->recentSave = [](QString) -> QCoro::Task<void> { co_return; };
        EditorTabEnvironment::shared() = env;
    }
    void TearDown() override { EditorTabEnvironment::shared() = formerEditorEnvironment; }

    std::shared_ptr<code_editor::FileService> side(const QString &path, const QByteArray &bytes, int permissions) {
        files.put(path, bytes, permissions);
        return std::shared_ptr<code_editor::FileService>(code_editor::FileService::openContentSync(
            bytes, std::nullopt, code_editor::FileIOState::writable, false, path, &files));
    }
    std::unique_ptr<compare::CompareTab> open(std::shared_ptr<code_editor::FileService> left,
                                              std::shared_ptr<code_editor::FileService> right) {
        auto env = std::make_shared<compare::CompareTabEnvironment>(*CompareFeature::tabEnvironment());
        env->saveDialog = [this](QStringList, bool) -> QCoro::Task<std::optional<compare::EditorSaveActions>> {
            co_return closeAnswers;
        };
        auto editor = code_editor::EditorController::multi(&code_editor::ControllerParams::def,
                                                           {std::move(left), std::move(right)}, true, true);
        auto tab = std::make_unique<compare::CompareTab>(std::move(editor), QStringLiteral("tab-compare-x"),
                                                         compare::ThemeBuilder(), QStringLiteral("l.nc - r.nc"), env);
        QCoro::waitFor(tab->init());
        return tab;
    }
};

}  // namespace

// A side that cannot be written, or that holds a character its encoding
// cannot hold, meets the editor tab's handling: the error with its reason,
// or "Save as UTF-8?" before anything is written; the file is untouched
// unless the user chose UTF-8.
TEST_F(CompareTabSaving, FailuresAndTheEncodingQuestionAsInAnEditorTab) {
    const QByteArray original("(caf\xe9)\nG0\n");
    struct Case {
        const char *name;
        int permissions;
        QString typed;
        bool asUtf8;
        bool saved;
        QByteArray written;  // the file afterwards
        std::vector<QString> errors;
        size_t questions;
    };
    const Case cases[] = {
        {"read-only", 0444, QStringLiteral("N1 "), false, false, original, {QStringLiteral("Permission denied")}, 0},
        {"omega kept", 0644, QStringLiteral("(\u03a9)"), false, false, original, {}, 1},
        {"omega as UTF-8", 0644, QStringLiteral("(\u03a9)"), true, true, QByteArray("(caf\xc3\xa9)\n(\xce\xa9)G0\n"), {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        encodingDialogs.clear();
        saveAsUtf8 = c.asUtf8;
        auto tab = open(side("/p/l.nc", original, c.permissions), side("/p/r.nc", "G1\n", 0644));
        code_editor::Controller *left = tab->leftController();
        left->moveTo(1, 0);
        left->insertText(c.typed);
        EXPECT_EQ(QCoro::waitFor(tab->saveController(left)), c.saved);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(encodingDialogs.size(), c.questions);
        EXPECT_EQ(files.readAll("/p/l.nc"), c.written);
        EXPECT_EQ(tab->needSave(), !c.saved);
        tab->dispose();
    }
}

// Closing with Save where the save fails keeps the tab (cancel) after the
// reason was shown; the changes stay.
TEST_F(CompareTabSaving, ClosingWithAFailedSaveKeepsTheTab) {
    auto tab = open(side("/p/l.nc", "G0\n", 0444), side("/p/r.nc", "G1\n", 0644));
    tab->leftController()->moveTo(0, 0);
    tab->leftController()->insertText(QStringLiteral("N1 "));
    closeAnswers = compare::EditorSaveActions{compare::EditorSaveAction::save};
    EXPECT_EQ(QCoro::waitFor(tab->onClose(false, CloseActions::ok)), CloseActions::cancel);
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("Permission denied")});
    EXPECT_TRUE(tab->needSave());
    EXPECT_EQ(QCoro::waitFor(tab->onClose(false, CloseActions::saveAll)), CloseActions::cancel);
    EXPECT_EQ(files.readAll("/p/l.nc"), QByteArray("G0\n"));
}

namespace {

// A compare tab opened in a tab manager, as the feature opens it, beside
// the home tab.
struct CompareTabStatusBar : ::testing::Test {
    TabManager manager;

    void SetUp() override { QCoro::waitFor(manager.openPrivate(new veltra_edit::testing::FakeTab("tab-home"))); }

    static std::shared_ptr<code_editor::FileService> side(const QByteArray &bytes) {
        return std::shared_ptr<code_editor::FileService>(code_editor::FileService::openContentSync(
            bytes, std::nullopt, code_editor::FileIOState::writable, false, std::nullopt));
    }
    compare::CompareTab *open(const QByteArray &left, const QByteArray &right) {
        auto editor = code_editor::EditorController::multi(&code_editor::ControllerParams::def,
                                                           {side(left), side(right)}, true, true);
        auto *tab = new compare::CompareTab(std::move(editor), QStringLiteral("tab-compare-s"),
                                            compare::ThemeBuilder(), QStringLiteral("l.nc - r.nc"));
        QCoro::waitFor(manager.openPrivate(tab));
        return tab;
    }
};

// Fourteen numbered lines on the left; the right lacks line 5 and has one
// more line after line 13.
QByteArray program(bool right) {
    QByteArray out;
    for (int i = 1; i <= 14; ++i) {
        if (right && i == 5) continue;
        out += "N" + QByteArray::number(i * 10) + " G01 X" + QByteArray::number(i) + "\n";
        if (right && i == 13) out += "N135 G00 Z5\n";
    }
    return out;
}

}  // namespace

// The position field reads the focused side's own file: a filler row takes
// no number (a row below the deletion reads one less on the right than on
// the left), a caret on a filler stands where that side's next line would
// be, and a selection counts its ends the same way.
TEST_F(CompareTabStatusBar, ThePositionCountsTheFocusedSidesFileLines) {
    compare::CompareTab *tab = open(program(false), program(true));
    ASSERT_FALSE(tab->error());
    // Rows: 0-3 common, 4 left only (right filler), 5-12 common, 13 right
    // only (left filler), 14 common.
    ASSERT_TRUE(tab->rightController()->getLine(4).isNullLine());
    ASSERT_TRUE(tab->leftController()->getLine(13).isNullLine());
    StatusBarModel model(manager);
    struct Case {
        const char *name;
        int side;
        code_editor::Position caret;
        std::optional<code_editor::Position> selectedFrom;
        QString shown;
    };
    using P = code_editor::Position;
    const Case cases[] = {
        {"above the deletion", 1, P(3, 2), std::nullopt, "4:3"},
        {"on the right filler", 1, P(4, 0), std::nullopt, "5:1"},
        {"below the deletion, right", 1, P(12, 4), std::nullopt, "12:5"},
        {"below the deletion, left", 0, P(12, 4), std::nullopt, "13:5"},
        {"on the left filler", 0, P(13, 0), std::nullopt, "14:1"},
        {"the inserted line", 1, P(13, 3), std::nullopt, "13:4"},
        {"below both", 1, P(14, 0), std::nullopt, "14:1"},
        {"a selection over the filler", 1, P(6, 1), P(2, 0), "3:1-6:2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tab->editorController()._activeIdx(c.side);
        code_editor::Controller *pane = c.side == 0 ? tab->leftController() : tab->rightController();
        if (c.selectedFrom) {
            pane->select(*c.selectedFrom, c.caret);
        } else {
            pane->moveTo(c.caret.line(), c.caret.column());
        }
        EXPECT_EQ(model.caretPane(), pane);
        EXPECT_EQ(model.positionData(), c.shown);
        // No editor tab: no file settings to show or change.
        EXPECT_EQ(model.encoding(), std::nullopt);
        EXPECT_EQ(model.fileType(), std::nullopt);
    }
    QCoro::waitFor(manager.close(tab, false));
}

// The bar follows the caret without being asked: moving it in the compare
// tab rebuilds the bar, which shows the tab's status and the position
// alone.
TEST_F(CompareTabStatusBar, TheBarFollowsTheCaretOfTheFocusedSide) {
    compare::CompareTab *tab = open(program(false), program(true));
    StatusBar bar(manager);
    const QString status = tab->status().value_or(QString());
    ASSERT_FALSE(status.isEmpty());
    tab->editorController()._activeIdx(1);
    tab->rightController()->moveTo(12, 0);
    EXPECT_EQ(bar.shownTexts(), (QStringList{status, QStringLiteral("12:1")}));
    tab->editorController()._activeIdx(0);
    tab->leftController()->moveTo(12, 0);
    EXPECT_EQ(bar.shownTexts(), (QStringList{status, QStringLiteral("13:1")}));
    // Back on the home tab: no caret to follow.
    QCoro::waitFor(manager.select(TabLocator{0, 0}));
    EXPECT_EQ(bar.shownTexts(), QStringList());
    QCoro::waitFor(manager.close(tab, false));
}
