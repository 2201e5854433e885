#include "compare/tab/compare_tab.h"
#include "compare/tests/compare_tab_fixture.h"

#include "compare/src/compare/file_compare.h"
#include "compare/tab/comparison_progress.h"
#include "code_editor/controllers/clipboard.h"
#include "code_editor/controllers/key_input.h"
#include "code_editor/file/file_system.h"
#include "code_editor/notifier/manual_timer.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QLabel>
#include <QPushButton>

#include <functional>

using namespace compare;
using code_editor::Controller;
using code_editor::FileService;

namespace {

struct CompareTabTest : compare::test::CompareTabFixture {
    // Large enough that the first comparison is still on the worker pool
    // when the test acts on it; one line differs.
    std::unique_ptr<CompareTab> longPairTab() {
        QByteArray left, right;
        for (int i = 0; i < 40000; ++i) {
            left += "N" + QByteArray::number(i) + " G01\n";
            right += (i == 20000 ? QByteArray("changed") : "N" + QByteArray::number(i) + " G01") + "\n";
        }
        auto editor = code_editor::EditorController::multi(&code_editor::ControllerParams::def,
                                                           {doc("/l.nc", left), doc("/r.nc", right)}, true, true, env);
        return std::make_unique<CompareTab>(std::move(editor), QStringLiteral("tab-compare-x"), ThemeBuilder(),
                                            QStringLiteral("l.nc - r.nc"));
    }

    // The gutter's numbers, "-" beside a filler.
    static QStringList gutter(const Controller &pane) {
        QStringList out;
        for (int i = 0; i < pane.lineCount(); ++i) {
            const std::optional<int> n = pane.gutterNumber(i);
            out << (n ? QString::number(*n) : QStringLiteral("-"));
        }
        return out;
    }

    static QStringList texts(const Controller &pane) {
        QStringList out;
        for (int i = 0; i < pane.lineCount(); ++i) {
            out << (pane.getLine(i).isNullLine() ? QStringLiteral("<filler>") : pane.getLine(i).content());
        }
        return out;
    }
};

}  // namespace

TEST_F(CompareTabTest, FirstComparisonAlignsAndLeavesFilesUnchanged) {
    auto tab = open("a\nb\nc\n", "a\nX\nb\nc\n");
    ASSERT_FALSE(tab->error());
    EXPECT_EQ(texts(*tab->leftController()), (QStringList{"a", "<filler>", "b", "c", ""}));
    EXPECT_EQ(texts(*tab->rightController()), (QStringList{"a", "X", "b", "c", ""}));
    EXPECT_EQ(tab->sections(), (QList<code_editor::Section>{{0, 4}}));
    // Fillers and marks are no edit: nothing to save, nothing written.
    EXPECT_FALSE(tab->needSave());
    EXPECT_EQ(files.readAll("/l.nc"), QByteArray("a\nb\nc\n"));
    EXPECT_EQ(tab->status(), QStringLiteral("One different section detected"));
}

// Two empty files (or emptied in the tab, then compared again) hold no
// difference: no failure, nothing aligned.
TEST_F(CompareTabTest, TwoEmptyFilesShowNoDifference) {
    auto tab = open("", "");
    EXPECT_FALSE(tab->error());
    EXPECT_EQ(tab->status(), QStringLiteral("No difference between the two files was detected"));
    tab = open("G0\n", "");
    tab->leftController()->selectAll();
    tab->leftController()->deleteSelection();
    QCoro::waitFor(tab->updateComparison());
    EXPECT_FALSE(tab->error());
    EXPECT_EQ(tab->status(), QStringLiteral("No difference between the two files was detected"));
}

// After a deletion the right side's line 4 sits in row 5: each gutter shows
// its own file's numbers, and nothing beside a filler.
TEST_F(CompareTabTest, GuttersShowEachSidesFileLineNumbers) {
    auto tab = open("a\nb\nc\nd\ne\n", "a\nc\nd\nX\ne\n");
    ASSERT_FALSE(tab->error());
    ASSERT_EQ(texts(*tab->leftController()), (QStringList{"a", "b", "c", "d", "<filler>", "e", ""}));
    EXPECT_EQ(gutter(*tab->leftController()), (QStringList{"1", "2", "3", "4", "-", "5", "6"}));
    EXPECT_EQ(gutter(*tab->rightController()), (QStringList{"1", "-", "2", "3", "4", "5", "6"}));
}

// The numbers counted with the comparison hold only until the text
// changes: a line typed in, a comparison made again after the other side
// grew, and each gutter counts its own file again.
TEST_F(CompareTabTest, GutterNumbersFollowEditsAfterTheComparison) {
    auto tab = open("a\nb\nc\nd\ne\n", "a\nc\nd\nX\ne\n");
    ASSERT_FALSE(tab->error());
    // What a gutter must show: the rows that are no filler, counted.
    auto counted = [&](const Controller &pane) {
        QStringList out;
        int n = 0;
        for (const QString &text : texts(pane)) out << (text == "<filler>" ? QStringLiteral("-") : QString::number(++n));
        return out;
    };
    Controller *left = tab->leftController();
    Controller *right = tab->rightController();
    left->moveTo(0, 1);
    left->newLine();
    ASSERT_EQ(texts(*right).value(1), QStringLiteral("<filler>"));
    EXPECT_EQ(gutter(*left), counted(*left));
    EXPECT_EQ(gutter(*right), counted(*right));
    EXPECT_EQ(gutter(*left).value(2), QStringLiteral("3"));

    right->moveTo(0, 0);
    right->insertText(QStringLiteral("N1\nN2\n"));
    QCoro::waitFor(tab->updateComparison());
    ASSERT_FALSE(tab->error());
    EXPECT_EQ(gutter(*left), counted(*left));
    EXPECT_EQ(gutter(*right), counted(*right));
    EXPECT_EQ(gutter(*right).value(0), QStringLiteral("1"));
}

// Text typed into a filler makes it a line of the file without changing
// the row count: the gutter counts the lines below it again at once.
TEST_F(CompareTabTest, GutterCountsAgainAfterTextTypedIntoAFiller) {
    auto tab = open("A\nB\nC\n", "A\nC\n");
    ASSERT_FALSE(tab->error());
    Controller *right = tab->rightController();
    ASSERT_EQ(gutter(*right), (QStringList{"1", "-", "2", "3"}));
    tab->editorController()._activeIdx(1);
    right->moveTo(1, 0);
    keys.press(code_editor::Key::other);
    right->keyEvent(code_editor::KeyInput{code_editor::Key::other, QStringLiteral("X")});
    keys.release(code_editor::Key::other);
    ASSERT_EQ(texts(*right), (QStringList{"A", "X", "C", ""}));
    EXPECT_EQ(gutter(*right), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(gutter(*tab->leftController()), (QStringList{"1", "2", "3", "4"}));
    right->undo();
    EXPECT_EQ(gutter(*right), (QStringList{"1", "-", "2", "3"}));
}

// Edits that add or remove lines keep both panes at the same line count:
// every new line faces a filler on the other side, and a row of two fillers
// goes away.
TEST_F(CompareTabTest, EditsKeepThePanesAligned) {
    auto tab = open("G01 X1\nG01 X2\nG01 X3\n", "G01 X1\nG01 X2\nG01 X3\n");
    Controller *left = tab->leftController();
    Controller *right = tab->rightController();

    // Enter in the middle of line 1 of the left pane.
    left->moveTo(1, 3);
    left->newLine();
    EXPECT_EQ(texts(*left), (QStringList{"G01 X1", "G01", " X2", "G01 X3", ""}));
    EXPECT_EQ(texts(*right), (QStringList{"G01 X1", "G01 X2", "<filler>", "G01 X3", ""}));
    EXPECT_EQ(left->getLine(2).highlight(), kDeletedLineColor);
    ASSERT_EQ(left->getLine(2).decorations().size(), 1);
    EXPECT_EQ(left->getLine(2).decorations().front().end, 3);
    EXPECT_TRUE(tab->outdated());
    EXPECT_EQ(right->cursor().position().line(), 2);
    EXPECT_EQ(right->cursor().position().column(), 0);
    // A filler is no edit: the right side has nothing to save.
    EXPECT_TRUE(tab->leftHasChange());
    EXPECT_FALSE(tab->rightHasChange());

    // Undo takes the line break and its filler back, redo brings both
    // again: the row of two fillers the undo leaves is no step of either
    // side's history, so the redo is still there and the right side, never
    // edited, has nothing to undo.
    left->undo();
    EXPECT_EQ(texts(*left), (QStringList{"G01 X1", "G01 X2", "G01 X3", ""}));
    EXPECT_EQ(texts(*right), (QStringList{"G01 X1", "G01 X2", "G01 X3", ""}));
    EXPECT_FALSE(right->document().canUndo());
    EXPECT_FALSE(tab->rightHasChange());
    left->redo();
    EXPECT_EQ(texts(*left), (QStringList{"G01 X1", "G01", " X2", "G01 X3", ""}));
    EXPECT_EQ(texts(*right), (QStringList{"G01 X1", "G01 X2", "<filler>", "G01 X3", ""}));

    // Joining the two halves again with Backspace removes the line and, with
    // it, the row of fillers that stood opposite nothing.
    left->moveTo(2, 0);
    left->deleteLeft();
    EXPECT_EQ(texts(*left), (QStringList{"G01 X1", "G01 X2", "G01 X3", ""}));
    EXPECT_EQ(texts(*right), (QStringList{"G01 X1", "G01 X2", "G01 X3", ""}));
    EXPECT_FALSE(left->getLine(1).highlight());
    EXPECT_FALSE(right->document().canUndo());
    left->undo();
    EXPECT_EQ(texts(*left), (QStringList{"G01 X1", "G01", " X2", "G01 X3", ""}));
    EXPECT_EQ(texts(*right), (QStringList{"G01 X1", "G01 X2", "<filler>", "G01 X3", ""}));
    left->redo();
    EXPECT_EQ(texts(*left), (QStringList{"G01 X1", "G01 X2", "G01 X3", ""}));
    EXPECT_EQ(texts(*right), (QStringList{"G01 X1", "G01 X2", "G01 X3", ""}));

    // In the right pane: typing within a line compares that line only.
    tab->editorController()._activeIdx(1);
    right->moveTo(0, 6);
    right->insertText(QStringLiteral("0"));
    EXPECT_EQ(right->getLine(0).highlight(), kInsertedLineColor);
    EXPECT_EQ(left->lineCount(), right->lineCount());

    // Joining two lines of the right pane: a filler at k + 1 on the right,
    // the left line there marked as deleted.
    right->moveTo(2, 0);
    right->deleteLeft();
    EXPECT_EQ(texts(*right), (QStringList{"G01 X10", "G01 X2G01 X3", "<filler>", ""}));
    EXPECT_EQ(left->getLine(2).highlight(), kDeletedLineColor);
    EXPECT_EQ(left->lineCount(), right->lineCount());
    // Undo and redo of that join: the filler put in after it does not move
    // where the redo joins.
    right->undo();
    EXPECT_EQ(texts(*right), (QStringList{"G01 X10", "G01 X2", "G01 X3", "<filler>", ""}));
    right->redo();
    EXPECT_EQ(texts(*right), (QStringList{"G01 X10", "G01 X2G01 X3", "<filler>", ""}));
    EXPECT_EQ(left->lineCount(), right->lineCount());
}

// Fillers come and go without undo steps of their own, and the rows under
// a side's undo steps move with them: a key typed on the right, then rows
// added or taken out around it, and undo on the right still takes that key
// back, not a character of the line now standing where it stood. The rows
// move by a line break on the left (a filler on the right), by a comparison
// made again, by the tab closed (the fillers taken out) and by the first
// comparison after a key typed elsewhere.
TEST_F(CompareTabTest, UndoFindsItsLinesWhenFillersMovedThem) {
    struct Case {
        const char *name;
        std::function<void(CompareTab &)> move;
        QStringList rightAfterUndo;
    };
    const Case cases[] = {
        {"a line break on the left",
         [](CompareTab &tab) {
             tab.leftController()->moveTo(1, 1);
             tab.leftController()->newLine();
         },
         {"a", "b", "<filler>", "c", "<filler>", "d", "e", ""}},
        {"compared again after lines added on the left",
         [](CompareTab &tab) {
             tab.leftController()->moveTo(0, 1);
             tab.leftController()->insertText(QStringLiteral("\nnew1\nnew2"));
             QCoro::waitFor(tab.updateComparison());
         },
         {"a", "<filler>", "<filler>", "b", "c", "<filler>", "d", "e", ""}},
        {"the tab closed", [](CompareTab &tab) { QCoro::waitFor(tab.closing()); }, {"a", "b", "c", "d", "e", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tab = open("a\nb\nc\nX\nd\ne\n", "a\nb\nc\nd\ne\n");
        Controller *right = tab->rightController();
        code_editor::TextManager &document = right->document();
        tab->editorController()._activeIdx(1);
        right->moveTo(4, 0);
        right->insertText(QStringLiteral("Y"));
        ASSERT_EQ(texts(*right).value(4), QStringLiteral("Yd"));
        tab->editorController()._activeIdx(0);
        c.move(*tab);
        document.undo();
        EXPECT_EQ(texts(*right), c.rightAfterUndo);
        document.redo();
        EXPECT_TRUE(texts(*right).contains(QStringLiteral("Yd")));
    }

    // The key typed before the comparison, in the document open elsewhere:
    // the comparison puts a filler above it.
    SCOPED_TRACE("typed before the comparison");
    auto leftDocument = doc("/l.nc", "a\nb\nc\nX\nd\ne\n");
    auto rightDocument = doc("/r.nc", "a\nb\nc\nd\ne\n");
    rightDocument->textManager().insert(code_editor::Position(3, 0), QStringLiteral("Y"));
    auto editor = code_editor::EditorController::multi(&code_editor::ControllerParams::def,
                                                       {leftDocument, rightDocument}, true, true, env);
    CompareTab tab(std::move(editor), QStringLiteral("tab-compare-y"), ThemeBuilder(), QStringLiteral("l.nc - r.nc"));
    QCoro::waitFor(tab.init());
    ASSERT_EQ(texts(*tab.rightController()).value(4), QStringLiteral("Yd"));
    rightDocument->textManager().undo();
    EXPECT_EQ(texts(*tab.rightController()), (QStringList{"a", "b", "c", "<filler>", "d", "e", ""}));
    tab.dispose();
}

// A selection deleted across a filler and taken back: the filler comes back
// as a filler, not as an empty line of the file, and redo deletes again.
TEST_F(CompareTabTest, UndoOfADeletionAcrossAFillerPutsNoLineIntoTheFile) {
    auto tab = open("a\nb\nc\n", "a\nX\nb\nc\n");
    Controller *left = tab->leftController();
    Controller *right = tab->rightController();
    ASSERT_EQ(texts(*left), (QStringList{"a", "<filler>", "b", "c", ""}));
    left->document().deleteRange(code_editor::Position(0, 1), code_editor::Position(2, 0));
    EXPECT_EQ(left->document().text(), QStringLiteral("ab\nc\n"));
    left->undo();
    EXPECT_EQ(left->document().text(), QStringLiteral("a\nb\nc\n"));
    EXPECT_EQ(right->document().text(), QStringLiteral("a\nX\nb\nc\n"));
    EXPECT_EQ(left->lineCount(), right->lineCount());
    left->redo();
    EXPECT_EQ(left->document().text(), QStringLiteral("ab\nc\n"));
    EXPECT_EQ(left->lineCount(), right->lineCount());
}

TEST_F(CompareTabTest, NextAndPreviousDifference) {
    QByteArray a, b;
    for (int i = 0; i < 40; ++i) {
        a += "N" + QByteArray::number(i) + "\n";
        b += "N" + QByteArray::number(i) + (i == 0 || i == 20 || i == 35 ? "X" : "") + "\n";
    }
    auto tab = open(a, b);
    ASSERT_EQ(tab->sections(), (QList<code_editor::Section>{{0, 3}, {18, 23}, {33, 38}}));
    Controller *pane = tab->currentController();
    struct Step {
        bool next;
        int expectedLine;
    };
    // From line 0: the first section's start + 2 = 2 lies after it.
    const Step steps[] = {{true, 2}, {true, 20}, {true, 35}, {true, 35}, {false, 20}, {false, 2}, {false, 2}};
    for (const Step &s : steps) {
        if (s.next) tab->nextBlock();
        else tab->previousBlock();
        EXPECT_EQ(pane->cursor().position().line(), s.expectedLine) << (s.next ? "next" : "previous");
    }
    tab->showOnlyDifferences();
    tab->showOnlyDifferences();
    EXPECT_EQ(pane->sections().size(), 3u);
    tab->showAll();
    EXPECT_TRUE(pane->sections().empty());
}

TEST_F(CompareTabTest, SavingOneSideWritesOnlyThatFileWithoutFillers) {
    auto tab = open("a\nb\nc\n", "a\nX\nb\nc\n");
    Controller *left = tab->leftController();
    left->moveTo(0, 1);
    left->insertText(QStringLiteral("1"));
    EXPECT_TRUE(tab->leftHasChange());
    EXPECT_FALSE(tab->rightHasChange());
    QCoro::waitFor(tab->saveController(left));
    EXPECT_EQ(files.readAll("/l.nc"), QByteArray("a1\nb\nc\n"));
    EXPECT_EQ(files.readAll("/r.nc"), QByteArray("a\nX\nb\nc\n"));
    EXPECT_FALSE(tab->needSave());
}

// Closing after an edit cleans the documents on workers while the loop
// turns: the edit stays and no filler or mark is left, also when a side is
// edited again or the tab is disposed before the workers are done.
TEST_F(CompareTabTest, ClosingAfterAnEditLeavesCleanDocumentsWhateverHappensMeanwhile) {
    QByteArray left, right;
    for (int i = 0; i < 40000; ++i) {
        const QByteArray line = "N" + QByteArray::number(i) + " G01\n";
        left += line;
        right += (i % 100 == 50 ? QByteArray("M01\n") : line);
    }
    struct Case {
        const char *name;
        std::function<void(CompareTab &)> meanwhile;
        QString leftStart;
    };
    const Case cases[] = {
        {"nothing", [](CompareTab &) {}, QStringLiteral("XN0 G01")},
        {"typed again",
         [](CompareTab &tab) {
             tab.leftController()->moveTo(0, 0);
             tab.leftController()->insertText(QStringLiteral("Y"));
         },
         QStringLiteral("YXN0 G01")},
        {"disposed", [](CompareTab &tab) { tab.dispose(); }, QStringLiteral("XN0 G01")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = code_editor::EditorController::multi(&code_editor::ControllerParams::def,
                                                           {doc("/l.nc", left), doc("/r.nc", right)}, true, true, env);
        CompareTab tab(std::move(editor), QStringLiteral("tab-compare-x"), ThemeBuilder(), QStringLiteral("l.nc - r.nc"));
        QCoro::waitFor(tab.init());
        ASSERT_FALSE(tab.sections().isEmpty());
        std::shared_ptr<FileService> sides[] = {tab.leftController()->sharedFileService(),
                                                tab.rightController()->sharedFileService()};
        tab.leftController()->moveTo(0, 0);
        tab.leftController()->insertText(QStringLiteral("X"));
        tab.rightController()->moveTo(1, 0);
        tab.rightController()->insertText(QStringLiteral("Z"));

        auto closing = tab.closing();
        c.meanwhile(tab);
        QCoro::waitFor(std::move(closing));
        tab.dispose();
        for (const std::shared_ptr<FileService> &side : sides) {
            const code_editor::TextManager &document = side->textManager();
            EXPECT_EQ(document.lineCount(), 40001);
            bool plain = true;
            document.getAllLines().forEach(
                [&](int, const code_editor::LineReader &l) { plain = plain && l.isPlain() && !l.isNullLine(); });
            EXPECT_TRUE(plain);
        }
        EXPECT_EQ(sides[0]->textManager().line(0).content(), c.leftStart);
        EXPECT_EQ(sides[1]->textManager().line(1).content(), QStringLiteral("ZN1 G01"));
        EXPECT_EQ(sides[1]->textManager().line(50).content(), QStringLiteral("M01"));
    }
}

// A pane of another tab over one of the documents is told when the tab
// closes and its fillers and marks go, so that it draws the plain lines at
// once: whether the lines were edited in the tab (cleaned on workers) or
// not (put back as they were read).
TEST_F(CompareTabTest, APaneElsewhereIsToldWhenTheTabLeavesTheDocuments) {
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "unedited");
        auto tab = open("a\nb\n", "a\nX\nb\n");
        Controller elsewhere(tab->leftController()->sharedFileService(), &code_editor::ControllerParams::def,
                             code_editor::ControllerScrollers{}, env);
        int told = 0;
        elsewhere.addListener([&] { ++told; });
        ASSERT_EQ(texts(elsewhere), (QStringList{"a", "<filler>", "b", ""}));
        if (edited) {
            tab->leftController()->moveTo(0, 1);
            tab->leftController()->insertText(QStringLiteral("Y"));
        }
        told = 0;
        QCoro::waitFor(tab->closing());
        EXPECT_EQ(texts(elsewhere), (QStringList{edited ? "aY" : "a", "b", ""}));
        EXPECT_FALSE(elsewhere.getLine(1).highlight());
        EXPECT_GE(told, 1);
        EXPECT_EQ(elsewhere.scrollController().itemCount(), 3);
    }
}

TEST_F(CompareTabTest, LeavingTheTabRemovesItsMarks) {
    auto tab = open("a\nb\n", "a\nX\nb\n");
    QCoro::waitFor(tab->deactivate());
    EXPECT_EQ(texts(*tab->leftController()), (QStringList{"a", "b", ""}));
    EXPECT_FALSE(tab->rightController()->getLine(1).highlight());
}

// Leaving the tab puts back the very lines each document held before the
// comparison (one byte per character, each own line end) when it was not
// edited meanwhile; an edit in the tab stays, on both sides (the other side
// got fillers and marks for it).
TEST_F(CompareTabTest, LeavingTheTabPutsBackTheLinesReadOrKeepsTheEdit) {
    QByteArray left, right;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray line = "N" + QByteArray::number(i) + " G01";
        left += line + (i % 7 == 0 ? "\r\n" : "\n");
        if (i % 50 == 3) right += "M01\n";
        if (i % 50 == 20) continue;
        right += (i % 50 == 30 ? line + " X1" : line) + "\n";
    }
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edited" : "unedited");
        auto editor = code_editor::EditorController::multi(&code_editor::ControllerParams::def,
                                                           {doc("/l.nc", left), doc("/r.nc", right)}, true, true, env);
        CompareTab tab(std::move(editor), QStringLiteral("tab-compare-x"), ThemeBuilder(), QStringLiteral("l.nc - r.nc"));
        code_editor::TextManager &leftDocument = tab.leftController()->document();
        code_editor::TextManager &rightDocument = tab.rightController()->document();
        const QString leftText = leftDocument.fileText(code_editor::EOL::lf);
        const QString rightText = rightDocument.fileText(code_editor::EOL::lf);
        const auto leftBefore = leftDocument.snapshot();
        const auto rightBefore = rightDocument.snapshot();
        QCoro::waitFor(tab.init());
        ASSERT_FALSE(tab.sections().isEmpty());
        // Everything read, as painting and a search do. (The lines after
        // are seen through snapshots: a read through the document gives it
        // lines of its own while a snapshot shares them.)
        (void)texts(*tab.leftController());
        (void)texts(*tab.rightController());
        if (edit) {
            tab.leftController()->moveTo(0, 0);
            tab.leftController()->insertText(QStringLiteral("X\nY"));
        }

        QCoro::waitFor(tab.deactivate());
        if (edit) {
            EXPECT_EQ(rightDocument.fileText(code_editor::EOL::lf), rightText);
            EXPECT_EQ(leftDocument.fileText(code_editor::EOL::lf), QStringLiteral("X\nY") + leftText);
            EXPECT_EQ(leftDocument.lineCount(), 3002);
            continue;
        }
        for (auto [document, before] : {std::pair{&leftDocument, leftBefore}, std::pair{&rightDocument, rightBefore}}) {
            const auto after = document->snapshot();
            ASSERT_EQ(after->size(), before->size());
            for (int i = 0; i < after->size(); ++i) {
                ASSERT_EQ(&after->at(i), &before->at(i)) << i;
                ASSERT_EQ(after->at(i).isNarrow(), i < 3000) << i;
            }
        }
        EXPECT_EQ(leftDocument.fileText(code_editor::EOL::lf), leftText);
        EXPECT_EQ(rightDocument.fileText(code_editor::EOL::lf), rightText);
    }
}

TEST_F(CompareTabTest, ErrorSetBeforeComparingStays) {
    auto editor = code_editor::EditorController::multi(&code_editor::ControllerParams::def,
                                                       {doc("/l.nc", "a"), doc("/r.nc", "b")}, true, true, env);
    CompareTab tab(std::move(editor), QStringLiteral("t"), ThemeBuilder(), QStringLiteral("t"));
    tab.setError(QStringLiteral("One of the files is not in a readable text format"));
    QCoro::waitFor(tab.init());
    EXPECT_EQ(tab.status(), QStringLiteral("One of the files is not in a readable text format"));
    EXPECT_TRUE(tab.sections().isEmpty());
    EXPECT_EQ(texts(*tab.leftController()), QStringList{"a"});
}

// Cancelling a long first comparison leaves both documents as they were,
// shows no error and offers the update instead.
TEST_F(CompareTabTest, CancelledComparisonOffersAnUpdate) {
    auto tab = longPairTab();
    // The comparison runs on the worker pool when the user cancels.
    auto first = tab->init();
    ASSERT_TRUE(tab->comparing());
    tab->cancelComparison();
    QCoro::waitFor(first);

    EXPECT_FALSE(tab->comparing());
    EXPECT_FALSE(tab->error());
    EXPECT_TRUE(tab->outdated());
    EXPECT_EQ(tab->status(), QStringLiteral("A comparison update is available"));
    EXPECT_EQ(tab->leftController()->lineCount(), 40001);
    EXPECT_FALSE(tab->rightController()->getLine(20000).highlight());

    QCoro::waitFor(tab->updateComparison());
    EXPECT_FALSE(tab->outdated());
    EXPECT_EQ(tab->sections().size(), 1);
    EXPECT_EQ(tab->status(), QStringLiteral("One different section detected"));
}

// While a comparison runs, the first or an update, nothing was found yet:
// the status claims no result, then gives the one found.
TEST_F(CompareTabTest, StatusClaimsNoResultWhileComparing) {
    auto tab = longPairTab();
    auto first = tab->init();
    ASSERT_TRUE(tab->comparing());
    EXPECT_EQ(tab->status(), std::nullopt);
    QCoro::waitFor(first);
    EXPECT_EQ(tab->status(), QStringLiteral("One different section detected"));

    auto update = tab->updateComparison();
    ASSERT_TRUE(tab->comparing());
    EXPECT_EQ(tab->status(), std::nullopt);
    QCoro::waitFor(update);
    EXPECT_EQ(tab->status(), QStringLiteral("One different section detected"));
}

// The waiting page (the tab's own and the loading tab's): Cancel and the
// share done while the comparison runs; Cancel stops it, then goes.
TEST_F(CompareTabTest, WaitingPageCancelsTheComparison) {
    auto tab = longPairTab();
    auto first = tab->init();
    ComparisonProgress page(*tab);
    page.show();
    auto *cancel = page.findChild<QPushButton *>(QStringLiteral("compareCancel"));
    auto *share = page.findChild<QLabel *>(QStringLiteral("compareProgress"));
    ASSERT_TRUE(cancel && share);
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(share->text().endsWith(QStringLiteral(" %")));

    cancel->click();
    QCoro::waitFor(first);
    EXPECT_TRUE(tab->outdated());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(tab->leftController()->lineCount(), 40001);
}

// A line typed into either document while the first comparison runs (the
// document open in another tab group as well) is never overwritten by the
// result of the text before it: the tab compares the edited text again, the
// side stays unsaved and its undo takes the edit back. Sections hold each
// changed line with two lines of context before and after it.
TEST_F(CompareTabTest, EditWhileComparingIsKept) {
    struct Case {
        bool left;
        int line;
        QList<code_editor::Section> sections;
    };
    const Case cases[] = {
        {true, 5, {{3, 8}, {19998, 20003}}},
        {false, 30000, {{19998, 20003}, {29998, 30003}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.left ? "left" : "right");
        auto tab = longPairTab();
        auto first = tab->init();
        ASSERT_TRUE(tab->comparing());
        code_editor::TextManager &edited = (c.left ? tab->leftController() : tab->rightController())->document();
        const QString before = edited.line(c.line).content();
        edited.insert(code_editor::Position(c.line, 0), QStringLiteral("X"));
        QCoro::waitFor(first);

        EXPECT_FALSE(tab->error());
        EXPECT_FALSE(tab->outdated());
        EXPECT_EQ(edited.line(c.line).content(), QStringLiteral("X") + before);
        EXPECT_EQ(tab->leftHasChange(), c.left);
        EXPECT_EQ(tab->rightHasChange(), !c.left);
        EXPECT_TRUE(tab->needSave());
        EXPECT_EQ(tab->sections(), c.sections);
        EXPECT_EQ(tab->leftController()->lineCount(), tab->rightController()->lineCount());
        ASSERT_TRUE(edited.canUndo());
        edited.undo();
        EXPECT_EQ(edited.line(c.line).content(), before);
    }
}

// An edit followed by the user's Cancel: no result is installed, the edit
// stays and the update is offered.
TEST_F(CompareTabTest, EditThenCancelKeepsTheEditAndOffersTheUpdate) {
    auto tab = longPairTab();
    auto first = tab->init();
    ASSERT_TRUE(tab->comparing());
    code_editor::TextManager &left = tab->leftController()->document();
    left.insert(code_editor::Position(5, 0), QStringLiteral("X"));
    tab->cancelComparison();
    QCoro::waitFor(first);
    EXPECT_TRUE(tab->outdated());
    EXPECT_TRUE(tab->sections().isEmpty());
    EXPECT_EQ(left.line(5).content(), QStringLiteral("XN5 G01"));
    EXPECT_TRUE(tab->leftHasChange());
    EXPECT_EQ(left.lineCount(), 40001);
}

// Each aligned line keeps its own line end: a side with mixed line ends,
// compared (fillers inserted opposite the other side's extra lines, changed
// lines marked), edited in one line and saved, is byte-identical to its file
// but for the typed characters.
TEST_F(CompareTabTest, MixedLineEndsSurviveTheComparisonAndASave) {
    struct Case {
        const char *name;
        QByteArray left;
        QByteArray right;
        int line;  // where "N1 " is typed at the start, on the left
        QByteArray saved;
    };
    const Case cases[] = {
        {"mostly CRLF", "G0 X1\r\nG0 X2\nG0 X3\r\nG0 X4\r\nM30\n", "G0 X1\r\nNEW\r\nG0 X2\r\nG0 X9\r\nG0 X4\r\nM30\r\n", 1,
         "G0 X1\r\nN1 G0 X2\nG0 X3\r\nG0 X4\r\nM30\n"},
        {"mostly LF", "G0 X1\nG0 X2\r\nG0 X3\nOLD\r\nG0 X4\nM30", "G0 X1\nG0 X2\nG0 X3\nG0 X4\nM30\n", 4,
         "G0 X1\nG0 X2\r\nG0 X3\nOLD\r\nN1 G0 X4\nM30"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tab = open(c.left, c.right);
        ASSERT_FALSE(tab->error());
        ASSERT_FALSE(tab->sections().isEmpty());
        Controller *left = tab->leftController();
        // The typed line, found by its text: fillers may stand before it.
        int row = -1;
        int seen = -1;
        for (int i = 0; i < left->lineCount() && row < 0; ++i) {
            if (!left->getLine(i).isNullLine() && ++seen == c.line) row = i;
        }
        ASSERT_GE(row, 0);
        left->moveTo(row, 0);
        left->insertText(QStringLiteral("N1 "));
        ASSERT_TRUE(QCoro::waitFor(tab->saveController(left)));
        EXPECT_EQ(files.readAll("/l.nc"), c.saved);
    }
}
