/*
 * Opens the reload, missing-file and save prompts, acts on them as a user would, and checks both
 * what they show and what they answer. A prompt is started first and leaves a pending result; the
 * test then reads the card in the host window, clicks or types, and waits on that result. The
 * fixture supplies the window and finds widgets by their text or position, so the card has to be
 * open before its helpers are used. Loops that open one prompt after another wait for the old
 * route to go before the next pass.
 */
#include "compare/dialogs/editor_dialogs.h"

#include "veltraui/frame/frame_host.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/tests/dialog_host.h"
#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QKeySequence>
#include <QTest>

#include <algorithm>
#include <memory>

namespace compare {
// Readable failures: "save" rather than four bytes.
void PrintTo(EditorSaveAction action, std::ostream *os) {
    *os << (action == EditorSaveAction::save ? "save" : action == EditorSaveAction::dontSave ? "dontSave" : "dontSaveAll");
}
}  // namespace compare

using namespace compare;
using veltraui::testing::spinFor;
using veltraui::testing::spinUntil;
using veltraui::testing::start;
using veltraui::testing::startVoid;

namespace {

using Answer = std::optional<EditorSaveActions>;
// One letter per answer keeps the expected lists readable beside their labels: {S, N, S} reads as
// save, don't save, save for three files.
constexpr auto S = EditorSaveAction::save;
constexpr auto N = EditorSaveAction::dontSave;
// Closing all still answers once per label, so three files give {A, A, A} and an empty label list
// gives an empty list.
constexpr auto A = EditorSaveAction::dontSaveAll;

// The prompts are shown as the compare tab shows them: through the root key,
// on a window of the kit's.
class CompareDialogsTest : public veltraui::testing::DialogHostTest {
protected:
    // At 900 wide, a card of at most 650 leaves at least 125 free on either side when centred,
    // which is why a click at (3, 3) lands beside it.
    CompareDialogsTest() : DialogHostTest(QSize(900, 600)) {}

    // Matches the whole text exactly and returns the first hit, or null when no card is open or no
    // button has that text.
    QPushButton *button(const QString &text) {
        QWidget *c = card();
        if (!c) return nullptr;
        for (auto *b : c->findChildren<QPushButton *>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // The buttons in reading order: by row, then from the left.
    QStringList buttonsInOrder() {
        // Needs an open card, since card() is dereferenced without a check; callers assert it
        // first.
        QList<QPushButton *> found = card()->findChildren<QPushButton *>();
        std::sort(found.begin(), found.end(), [this](QPushButton *a, QPushButton *b) {
            // Positions are mapped to the card because a button's own coordinates are relative to
            // its parent. Two buttons count as one row only when their y is equal; x then decides.
            const QPoint pa = a->mapTo(card(), QPoint()), pb = b->mapTo(card(), QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList out;
        for (auto *b : found) out << b->text();
        return out;
    }
    // The texts come in the order of the widget tree, not in reading order, so callers look a text
    // up or sort the list before comparing.
    QStringList labelTexts() {
        QStringList out;
        for (auto *l : card()->findChildren<QLabel *>()) out << l->text();
        return out;
    }
    // Reads the host, so it can't be used once a test has destroyed the window.
    bool closed() { return host->routeCount() == 0; }
};

TEST_F(CompareDialogsTest, ReloadShowsItsTextsAndAnswersTheButtonPressed) {
    // Both answers go through a freshly opened prompt, as one click settles a prompt for good.
    for (auto [text, expected] : {std::pair{"Keep editor changes", EditorReloadAction::keep},
                                  std::pair{"Reload file from disk", EditorReloadAction::reload}}) {
        SCOPED_TRACE(text);
        auto pending = start(showEditorReloadDialog("C:/nc/left.nc"));
        ASSERT_TRUE(card());
        EXPECT_LE(card()->maximumWidth(), 600);
        const QStringList labels = labelTexts();
        for (const char *shown : {"File updated", "This file has been updated, do you want to reload it?", "C:/nc/left.nc"})
            EXPECT_TRUE(labels.contains(shown)) << shown;
        EXPECT_EQ(buttonsInOrder(), (QStringList{"Keep editor changes", "Reload file from disk"}));
        EXPECT_EQ(button("Reload file from disk")->property("veltraKind").toString(), "filled");
        button(text)->click();
        EXPECT_EQ(pending.wait(), expected);
        // The route may outlast the answer for a moment; waiting here keeps the next pass from
        // finding this card.
        EXPECT_TRUE(spinUntil([&] { return closed(); }));
    }
}

// Dropping edits needs a deliberate click: Escape, a click beside the dialog
// and a window that goes away all keep the editor's text.
TEST_F(CompareDialogsTest, ReloadIsNotDismissedAndAnUnansweredPromptKeeps) {
    auto pending = start(showEditorReloadDialog("-"));
    ASSERT_TRUE(card());
    // Input goes to the route rather than the card, as the route also covers the area beside the
    // dialog.
    QTest::keyClick(host->topRoute(), Qt::Key_Escape);
    QTest::mouseClick(host->topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
    // Events need time to take effect: without this pause the check below could pass before a
    // wrongly accepted dismissal had completed.
    spinFor(300);
    EXPECT_FALSE(pending.ready());
    EXPECT_TRUE(labelTexts().contains("-"));
    // From here on neither card() nor closed() may be called; only the pending answer is left to
    // look at.
    host.reset();  // the window closes with the prompt open
    EXPECT_EQ(pending.wait(), EditorReloadAction::keep);
}

TEST(CompareDialogsWithoutWindow, ReloadKeepsAndSaveAnswersNoneAtOnce) {
    // A copy of the shared key, not a reference to it, so the assignment below leaves it intact
    // and it can be put back at the end.
    const auto previous = veltraui::rootNavigatorKey();
    veltraui::rootNavigatorKey() = std::make_shared<veltraui::NavigatorKey>();  // never attached
    auto reload = start(showEditorReloadDialog("C:/nc/left.nc"));
    auto save = start(showEditorSaveDialog({"a.nc"}, true));
    auto notExist = startVoid(showEditorReloadNotExistDialog("a.nc"));
    // Readiness is tested without running the event loop, which proves the prompt answered at once
    // instead of a turn later.
    ASSERT_TRUE(reload.ready());
    EXPECT_EQ(reload.value->value(), EditorReloadAction::keep);
    ASSERT_TRUE(save.ready());
    // The save answer is itself optional: none is a completed answer here, so readiness has to be
    // checked separately above.
    EXPECT_EQ(save.value->value(), std::nullopt);
    EXPECT_TRUE(notExist.ready());
    veltraui::rootNavigatorKey() = previous;
}

TEST_F(CompareDialogsTest, NotExistNoticeNamesTheFileAndCompletesWhenClosed) {
    auto pending = startVoid(showEditorReloadNotExistDialog("C:/nc/gone.nc"));
    ASSERT_TRUE(card());
    const QStringList labels = labelTexts();
    EXPECT_TRUE(labels.contains("The file no longer exists"));
    EXPECT_TRUE(labels.contains("The C:/nc/gone.nc file could not be reloaded from disk because it no longer exists"));
    // The notice must stay pending until it is closed; completing as soon as it is shown would
    // fail here.
    spinFor(100);
    EXPECT_FALSE(pending.ready());
    ASSERT_TRUE(button("Ok"));
    button("Ok")->click();
    EXPECT_TRUE(pending.wait());
}

TEST_F(CompareDialogsTest, SaveAnswersOneActionPerLabelInOrder) {
    // The cleared entries are indexes into the labels, and the expected answer holds one action
    // per label in the same order. None stands for cancelled, which differs from an empty list:
    // saving with no labels still answers, with nothing in it.
    struct Case {
        const char *name;
        QStringList labels;
        bool severalTabs;
        QList<int> cleared;  // boxes the user unticks first
        const char *button;
        Answer expected;
    };
    const QStringList three{"C:/nc/left.nc", "C:/nc/right.nc", "new"};
    const Case cases[] = {
        {"all ticked", three, false, {}, "Save", EditorSaveActions{S, S, S}},
        {"second cleared", three, false, {1}, "Save", EditorSaveActions{S, N, S}},
        {"all cleared", three, true, {0, 1, 2}, "Save", EditorSaveActions{N, N, N}},
        {"close without saving ignores the boxes", three, false, {1}, "Close without saving",
         EditorSaveActions{N, N, N}},
        {"close all without saving", three, true, {0}, "Close all without saving", EditorSaveActions{A, A, A}},
        {"cancel", three, true, {}, "Cancel", std::nullopt},
        {"no labels, save", {}, false, {}, "Save", EditorSaveActions{}},
        {"no labels, close all", {}, true, {}, "Close all without saving", EditorSaveActions{}},
        // Equal labels are still separate files with a box each.
        {"equal labels", {"new", "new"}, false, {0}, "Save", EditorSaveActions{N, S}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto pending = start(showEditorSaveDialog(c.labels, c.severalTabs));
        ASSERT_TRUE(card());
        // Box i is taken to belong to label i; the text check in the loop confirms it before a box
        // is clicked by index.
        const QList<QCheckBox *> boxes = card()->findChildren<QCheckBox *>();
        ASSERT_EQ(boxes.size(), c.labels.size());
        for (int i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i]->text(), c.labels[i]);
            EXPECT_TRUE(boxes[i]->isChecked());
        }
        // Boxes start ticked, so one click clears: {1} on three labels followed by Save gives {S,
        // N, S}.
        for (int i : c.cleared) boxes[i]->click();
        ASSERT_TRUE(button(c.button));
        button(c.button)->click();
        EXPECT_EQ(pending.wait(), c.expected);
        EXPECT_TRUE(spinUntil([&] { return closed(); }));
    }
}

TEST_F(CompareDialogsTest, SaveTicksAgainAndCountsAPartlyTickedBoxAsTicked) {
    auto pending = start(showEditorSaveDialog({"a.nc", "b.nc", "c.nc"}, false));
    ASSERT_TRUE(card());
    const QList<QCheckBox *> boxes = card()->findChildren<QCheckBox *>();
    ASSERT_EQ(boxes.size(), 3);
    boxes[0]->click();
    boxes[0]->click();  // ticked again
    boxes[1]->setTristate(true);
    // Anything but unticked counts as ticked. Box 0 is clicked twice and ends ticked, box 1 is
    // partly ticked and box 2 is clicked once, hence {S, S, N}.
    boxes[1]->setCheckState(Qt::PartiallyChecked);
    boxes[2]->click();
    button("Save")->click();
    EXPECT_EQ(pending.wait(), (EditorSaveActions{S, S, N}));
}

TEST_F(CompareDialogsTest, SaveEscapeOrAClickBesideItAnswersNone) {
    // The same two gestures leave the reload prompt open; here they dismiss the prompt and count
    // as a cancel.
    for (int gesture = 0; gesture < 2; ++gesture) {
        SCOPED_TRACE(gesture == 0 ? "escape" : "click beside");
        auto pending = start(showEditorSaveDialog({"a.nc"}, true));
        ASSERT_TRUE(host->topRoute());
        if (gesture == 0) {
            QTest::keyClick(host->topRoute(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(host->topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
        }
        EXPECT_EQ(pending.wait(), std::nullopt);
        EXPECT_TRUE(spinUntil([&] { return closed(); }));
    }
}

TEST_F(CompareDialogsTest, SaveButtonsComeInOrderAndTheCloseAllOneOnlyForSeveralTabs) {
    struct Case {
        bool severalTabs;
        QStringList labels;
        QStringList buttons;
    } cases[] = {
        {false, {"a.nc"}, {"Cancel", "Close without saving", "Save"}},
        {true, {"a.nc"}, {"Cancel", "Close without saving", "Close all without saving", "Save"}},
        {true, {}, {"Cancel", "Close without saving", "Close all without saving", "Save"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.buttons.join(", ").toStdString());
        auto pending = start(showEditorSaveDialog(c.labels, c.severalTabs));
        ASSERT_TRUE(card());
        EXPECT_LE(card()->maximumWidth(), 650);
        EXPECT_EQ(buttonsInOrder(), c.buttons);
        EXPECT_EQ(button("Save")->property("veltraKind").toString(), "filled");
        if (c.severalTabs) {
            // The cast gives null for any other button class, so this also pins the kind of
            // button, not just its text.
            EXPECT_TRUE(qobject_cast<veltraui::DangerButton *>(button("Close all without saving")));
        }
        // The title and the heading line, and nothing else without labels.
        QStringList expectedLabels{"Save", "Save the following files:"};
        // Both lists are sorted because only the set of texts matters. The "Save" among them is
        // the title, as push buttons are not labels and are not collected.
        QStringList labels = labelTexts();
        labels.sort();
        expectedLabels.sort();
        if (c.labels.isEmpty()) {
            EXPECT_EQ(labels, expectedLabels);
        }
        button("Cancel")->click();
        EXPECT_EQ(pending.wait(), std::nullopt);
        spinUntil([&] { return closed(); });
    }
}

// In a narrow window the footer buttons move onto further rows, keep their
// order and stay whole; in a wide one they share one row.
TEST_F(CompareDialogsTest, SaveButtonsWrapWhenNarrowAndStayReadable) {
    for (int width : {900, 420}) {
        SCOPED_TRACE(width);
        // Resized before the prompt opens, so the dialog is laid out for this width from the
        // start.
        host->resize(width, 600);
        auto pending = start(showEditorSaveDialog({"C:/nc/left.nc", "new"}, true));
        ASSERT_TRUE(card());
        // Lets the layout settle before positions and sizes are read.
        spinFor(50);
        const QList<QPushButton *> buttons = card()->findChildren<QPushButton *>();
        ASSERT_EQ(buttons.size(), 4);
        // Holds the distinct y positions of the buttons, so its size is the number of rows: one at
        // 900, more at 420.
        QList<int> rows;
        for (QPushButton *b : buttons) {
            const QRect r(b->mapTo(card(), QPoint()), b->size());
            EXPECT_TRUE(card()->rect().contains(r)) << b->text().toStdString();
            // A button narrower than its size hint would have its text cut off.
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            if (!rows.contains(r.y())) rows << r.y();
        }
        EXPECT_LE(card()->width(), 650);
        if (width == 900) {
            EXPECT_EQ(rows.size(), 1);
        } else {
            EXPECT_GT(rows.size(), 1);
        }
        EXPECT_EQ(buttonsInOrder(), (QStringList{"Cancel", "Close without saving", "Close all without saving", "Save"}));
        button("Cancel")->click();
        pending.wait();
        spinUntil([&] { return closed(); });
    }
}

// A file label is shown as it is: an "&" is no shortcut marker, and a path
// too long for the dialog is shortened in the middle (whole in its tool tip)
// rather than widening the dialog past its limit and off the window's centre.
TEST_F(CompareDialogsTest, SaveShowsLabelsAsTheyAreAndShortensLongOnes) {
    const QString longPath =
        "C:/Users/operator/Documents/Programs/Customer Acme/2026/Housing/rev C/op20_finish_contour_both_sides_v12.nc";
    auto pending = start(showEditorSaveDialog({"R&D.nc", longPath}, false));
    ASSERT_TRUE(card());
    spinFor(50);
    const QList<QCheckBox *> boxes = card()->findChildren<QCheckBox *>();
    ASSERT_EQ(boxes.size(), 2);
    // An unescaped "R&D.nc" would yield the shortcut Alt+D; an empty sequence shows that the "&"
    // is treated as plain text.
    EXPECT_TRUE(QKeySequence::mnemonic(boxes[0]->text()).isEmpty()) << boxes[0]->text().toStdString();
    EXPECT_TRUE(boxes[0]->toolTip().isEmpty());
    // The long path pushes the card exactly to its limit. Centred in the 900 wide window it then
    // starts at (900 - 650) / 2 = 125, give or take one for rounding.
    EXPECT_EQ(card()->width(), 650);
    EXPECT_NEAR(card()->x(), (host->width() - card()->width()) / 2, 1);
    const QRect box(boxes[1]->mapTo(card(), QPoint()), boxes[1]->size());
    EXPECT_TRUE(card()->rect().contains(box));
    EXPECT_EQ(boxes[1]->toolTip(), longPath);
    // With both the start and the end of the path still there, the cut can only be in the middle.
    EXPECT_TRUE(boxes[1]->text().endsWith("both_sides_v12.nc")) << boxes[1]->text().toStdString();
    EXPECT_TRUE(boxes[1]->text().startsWith("C:/Users/")) << boxes[1]->text().toStdString();
    boxes[0]->click();
    button("Save")->click();
    // Answers follow the position of the labels, so the shortened text of the second box has no
    // effect on its action.
    EXPECT_EQ(pending.wait(), (EditorSaveActions{N, S}));
}

}  // namespace
